#!/usr/bin/env python3
"""The console wizard driven through a pseudo-terminal, as a person would drive it, in both page modes.

Usage: wizard_test.py BUILD_DIR (screen|lines) [unittest arguments]. Full-screen pages are rendered with
pyte, so the tests read what the screen shows; line pages are read as the text they print. Every run gets
a fresh machine; no test measures time, and every wait is generous so a loaded machine only slows them.
"""
import os
import atexit
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import pexpect
import pyte

BUILD = os.path.abspath(sys.argv[1])
MODE = sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TARNWICK = os.path.join(BUILD, "tools", "tarnwick", "tarnwick")
PACK = os.path.join(BUILD, "tools", "pack", "tarnwick-pack")
ENGINE = os.path.join(BUILD, "src", "engine", "tarnwick-setup")
WAIT = 300  # seconds; only a stuck run ever takes this long
DATA_FILES = 400  # enough files that a cancel lands in the middle of the file phase
PASSWORD = "open sesame"
# The last line of every page (line mode: the keys, printed after the page's text and options), to wait for
# where a test reads a whole page.
PAGE_END = "Enter: next" if MODE == "screen" else "Enter takes the default"


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


# Texts of every length that a translation may bring, each in a language of its own: none, one character,
# the terminal's width, one more, and far more than a screen without a single blank.
TEXT_LENGTHS = {"FRA": 0, "ITA": 1, "ESP": 80, "NLD": 81, "SVE": 3000}


def text_of_length(length):
    return ("L%d:" % length + "." * length)[:length]


def deep_features(depth):
    """A chain of features `depth` levels deep, below the samples."""
    tree = ""
    for level in reversed(range(1, depth + 1)):
        tree = '<feature id="Level%d" name="Level %d"><features>%s</features></feature>' % (level, level, tree)
    return tree


def without_features(project, languages):
    for block in ("features", "installtypes"):
        project = re.sub(r"<%s>.*?</%s>" % (block, block), "", project, count=1, flags=re.S)
    return project, languages


def with_deep_features(project, languages):
    chain = '<components><component id="Samples"/></components><features>%s</features>' % deep_features(300)
    return project.replace('<components><component id="Samples"/></components>', chain), languages


def with_texts_of_every_length(project, languages):
    tables = ""
    for language, length in TEXT_LENGTHS.items():
        text = text_of_length(length)
        tables += '<language lngid="%s" name="Language %s"/>' % (language, language)
        tables += '<language lngid="%s" pluginid="ConsoleWizard" name="Language %s">' % (language, language)
        tables += '<param name="Wizard.Title" value="%s"/><param name="Wizard.Welcome" value="%s"/>' % (text, text)
        tables += '<param name="Wizard.WelcomeText" value="This will install {0}. %s"/>' % text
        tables += "</language>"
    return project, languages.replace("</languages>", tables + "</languages>")


class Products:
    """The test product, packed when a test first needs it: plain, with a password, and changed by a
    variant (a function of the project's and the languages' texts)."""

    folder = None
    VARIANTS = {"nofeatures": without_features, "deep": with_deep_features, "lengths": with_texts_of_every_length}

    @classmethod
    def build(cls):
        if cls.folder:
            return
        cls.folder = tempfile.mkdtemp(prefix="wizard-products-")
        atexit.register(shutil.rmtree, cls.folder, True)
        source = os.path.join(cls.folder, "product")
        shutil.copytree(os.path.join(HERE, "product"), source)
        data = os.path.join(source, "files", "Data")
        os.makedirs(data)
        for i in range(DATA_FILES):
            with open(os.path.join(data, "file%04d.dat" % i), "w") as out:
                out.write("data file %d\n" % i)

    @classmethod
    def pack(cls, name):
        source = os.path.join(cls.folder, "product")
        extra = ["--password", PASSWORD] if name == "protected" else []
        if name in cls.VARIANTS:
            source = os.path.join(cls.folder, name)
            shutil.copytree(os.path.join(cls.folder, "product"), source)
            texts = []
            for file in ("project.xml", "languages.xml"):
                with open(os.path.join(source, file)) as text:
                    texts.append(text.read())
            for file, text in zip(("project.xml", "languages.xml"), cls.VARIANTS[name](*texts)):
                with open(os.path.join(source, file), "w") as out:
                    out.write(text)
        if name == "sample":
            source = os.path.join(ROOT, "examples", "widget")
        run(PACK, source, cls.setup_file(name), "--engine", ENGINE, "--wizard", "console", *extra)

    @classmethod
    def setup_file(cls, name):
        return os.path.join(cls.folder, name + ".exe")


class Machine:
    """A fresh Windows XP machine with the setup in C:\\Setup and a small fixed drive E: of 100 KB."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="wizard-machine-")
        self.root = os.path.join(self.folder, "machine")
        run(TARNWICK, "machine", "init", self.root, "--os", "xp")
        with open(os.path.join(self.root, "machine.ini")) as ini:
            text = ini.read()
        with open(os.path.join(self.root, "machine.ini"), "w") as ini:
            ini.write(text.replace("[Drives]\n", "[Drives]\nE=drive_e,fixed,100\n"))
        os.makedirs(os.path.join(self.root, "drive_e"))
        self.setup_folder = os.path.join(self.root, "drive_c", "Setup")
        os.makedirs(self.setup_folder)
        self.env = dict(os.environ, TARNWICK_MACHINE=self.root)
        self.env.pop("TARNWICK_ANSWERS", None)

    def place(self, product, licence=None):
        target = os.path.join(self.setup_folder, "setup.exe")
        if not os.path.exists(Products.setup_file(product)):
            Products.pack(product)
        shutil.copy(Products.setup_file(product), target)
        os.chmod(target, 0o755)
        shutil.copy(licence or os.path.join(HERE, "product", "licence.txt"),
                    os.path.join(self.setup_folder, "licence.txt"))
        shutil.copy(os.path.join(HERE, "product", "pause.sh"), os.path.join(self.setup_folder, "pause.sh"))
        return target

    def path(self, windows_path):
        drive, rest = windows_path.split(":", 1)
        return os.path.join(self.root, "drive_" + drive.lower(), *[p for p in rest.split("\\") if p])

    def registered(self, app_id):
        """Whether the product is registered for maintenance (its Uninstall key names a version)."""
        key = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + app_id
        return subprocess.run([TARNWICK, "--machine", self.root, "reg", "query", key, "DisplayVersion"],
                              capture_output=True).returncode == 0

    def boxes(self):
        """The machine's record of its message boxes: caption, text, buttons, icon, answer, where from."""
        with open(os.path.join(self.root, "state", "messageboxes.txt")) as record:
            return record.read()

    def snapshot(self):
        return run(TARNWICK, "--machine", self.root, "machine", "snapshot")

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class Wizard:
    """One setup run in a pseudo-terminal, with the keys of the page mode under test."""

    # "screen" draws with plain characters only (no repeat or erase-characters sequences, which pyte lacks).
    def __init__(self, machine, setup, arguments=(), term="screen"):
        env = dict(machine.env, TERM=term if MODE == "screen" else "dumb")
        self.child = pexpect.spawn(setup, list(arguments), env=env, dimensions=(24, 80), timeout=WAIT)
        self.screen = pyte.Screen(80, 24)
        self.stream = pyte.ByteStream(self.screen)
        self.output = b""
        self.mark = 0

    def _take(self, timeout):
        """Reads what the program writes within `timeout` seconds; False when nothing came."""
        try:
            self._keep(self.child.read_nonblocking(65536, timeout=timeout))
        except (pexpect.EOF, pexpect.TIMEOUT):
            return False
        return True

    def _keep(self, data):
        self.output += data
        self.stream.feed(data)

    def shown(self):
        if MODE == "screen":
            return "\n".join(self.screen.display)
        return self.output[self.mark:].decode("latin-1")

    def wait_for(self, text, timeout=WAIT, through=None):
        """Waits until `text` is on screen (line mode: printed since the last wait), and `through` after it
        when given (a page's last line, so that the page is read whole), and returns what is shown."""
        wanted = repr(text) + ("" if through is None else " through %r" % through)
        for _ in range(int(timeout / 0.2)):
            shown = self.shown()
            match = self._match(shown, text, through)
            if match:
                self._settle()
                if MODE == "screen":
                    return self.shown()
                # Line mode: the page from the match on; the next wait starts after the match.
                start = self.mark + match[0]
                self.mark += match[1]
                return self.output[start:].decode("latin-1")
            if not self.child.isalive():
                self._drain()
                if self._match(self.shown(), text, through):
                    continue
                raise AssertionError("the setup ended before showing %s; it showed:\n%s" % (wanted, self.shown()))
            self._take(0.2)
        raise AssertionError("%s did not appear; the screen shows:\n%s" % (wanted, self.shown()))

    @staticmethod
    def _match(shown, text, through):
        """Where `text` starts in `shown` and where the match ends (after `through`, when given); None when
        either is missing."""
        start = shown.find(text)
        if start < 0:
            return None
        if through is None:
            return start, start + len(text)
        end = shown.find(through, start)
        return None if end < 0 else (start, end + len(through))

    def _settle(self):
        """Reads until the program stops drawing (for a second at most), so that a page is read whole."""
        for _ in range(4):
            if not self._take(0.25):
                return

    def _drain(self):
        while self._take(1):
            pass

    def send(self, keys):
        self.child.send(keys)

    def next(self):
        self.send("\r")

    def choose(self, number):
        self.send(str(number) + "\r")

    def toggle(self, number):
        self.send(str(number) + ("\r" if MODE == "lines" else " "))

    def type(self, text):
        self.send(text + "\r" if MODE == "lines" else "\x7f" * 100 + text + "\r")

    def back(self):
        self.send("b\r" if MODE == "lines" else "\x02")

    def cancel(self):
        self.send("\x1b\r" if MODE == "lines" else "\x1b")
        self.wait_for("cancel the setup?" if MODE == "lines" else "[ Yes ]")
        self.send("y\r" if MODE == "lines" else "y")

    def finish(self):
        """Waits for the end of the run, keeps all it wrote until then, and returns its exit code."""
        # The engine may work a while after the last page (a repair removes its backups) before the wizard
        # leaves full screen: everything up to the end belongs to the output that the checks read.
        self.child.expect(pexpect.EOF, timeout=WAIT)
        self._keep(self.child.before or b"")
        self.child.close()
        return self.child.exitstatus if self.child.exitstatus is not None else -self.child.signalstatus

    def terminal_restored(self, end=None):
        """Full screen: the alternate screen was left (before `end`, an offset in the output)."""
        output = self.output[:end]
        return MODE == "lines" or (output.rfind(b"\x1b[?1049l") > output.rfind(b"\x1b[?1049h"))


class WizardTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Products.build()

    def setUp(self):
        self.machine = Machine()
        self.addCleanup(self.machine.remove)

    def start(self, product="plain", arguments=(), licence=None, setup=None):
        wizard = Wizard(self.machine, setup or self.machine.place(product, licence), arguments)
        # A run left behind by a failed check would keep its setup file busy for the next one.
        self.addCleanup(wizard.child.terminate, True)
        return wizard

    @staticmethod
    def enter_through(wizard, *pages):
        """Takes the default of each page in turn: waits for a text of the page, then presses Enter."""
        for page in pages:
            wizard.wait_for(page)
            wizard.next()

    def through_to_features(self, wizard):
        self.enter_through(wizard, "Language", "Welcome", "Licence agreement", "Installation type")
        wizard.wait_for("[x] Core files")

    def start_installing(self, arguments=(), setup=None):
        """A fresh installation taken with Enter into its file phase."""
        wizard = self.start(arguments=arguments, setup=setup)
        self.through_to_features(wizard)
        wizard.next()
        self.enter_through(wizard, "Destination folder", "Ready to install")
        return wizard

    def end_with_enter(self, wizard, done):
        """Waits for the finish page that says `done`, takes it, and checks a clean end."""
        self.enter_through(wizard, done)
        self.assertEqual(wizard.finish(), 0)
        self.assertTrue(wizard.terminal_restored())

    def install_with_defaults(self):
        self.end_with_enter(self.start_installing(), "has been installed")

    def maintain(self, choice, summary, done, product="plain"):
        """A run of the installed product: the choice of the first page, its summary and its finish page."""
        wizard = self.start(product)
        wizard.wait_for("is installed on this computer")
        wizard.choose(choice)
        self.enter_through(wizard, summary)
        self.end_with_enter(wizard, done)
        return wizard

    def test_every_page_of_a_fresh_installation(self):
        wizard = self.start("protected")
        wizard.wait_for("English")
        wizard.next()
        shown = wizard.wait_for("Welcome", through=PAGE_END)
        self.assertIn("Wizard Demo 2.5", shown.replace("\n", " "))
        wizard.next()
        self.assertIn("WIZARD DEMO LICENCE", wizard.wait_for("Licence agreement", through=PAGE_END))
        wizard.choose(2)
        wizard.wait_for("You must accept the licence agreement")
        wizard.choose(1)
        wizard.wait_for("protected by a password")
        wizard.type("not the password")
        wizard.wait_for("The password is not correct")
        self.assertNotIn(b"not the password", wizard.child.before or b"")
        self.assertNotIn(b"not the password", wizard.output)
        wizard.type(PASSWORD)
        wizard.wait_for("Installation type")
        wizard.next()
        wizard.wait_for("[x] Documentation")
        wizard.toggle(2)  # Documentation off: Samples depends on it and goes too
        wizard.wait_for("Also changed: Samples")
        wizard.toggle(1)  # Core files are required
        wizard.wait_for("Core files is required")
        wizard.toggle(2)  # Documentation on again; Samples stays off
        wizard.wait_for("[x] Documentation")
        wizard.next()
        wizard.wait_for("Destination folder")
        wizard.type("E:\\Demo")
        wizard.wait_for("not enough space on E:")
        wizard.type("C:\\Demo")
        shown = wizard.wait_for("Ready to install", through=PAGE_END)
        self.assertIn("Folder: C:\\Demo", shown)
        self.assertIn("Features: Core files, Documentation", shown.replace("\n", " "))
        wizard.next()
        wizard.wait_for("Installing")
        wizard.wait_for("has been installed")
        wizard.next()
        self.assertEqual(wizard.finish(), 0)
        self.assertTrue(wizard.terminal_restored())
        self.assertTrue(os.path.isfile(self.machine.path("C:\\Demo\\core.txt")))
        self.assertTrue(os.path.isfile(self.machine.path("C:\\Demo\\docs\\readme.txt")))
        self.assertFalse(os.path.exists(self.machine.path("C:\\Demo\\samples")))
        self.assertEqual(len(os.listdir(self.machine.path("C:\\Demo\\data"))), DATA_FILES)

    def test_enter_through_every_page_installs_the_defaults(self):
        self.install_with_defaults()
        folder = self.machine.path("C:\\Program Files\\Wizard Demo")
        for name in ("core.txt", "docs/readme.txt", "samples/sample.txt"):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)

    def test_back_returns_to_the_previous_page(self):
        wizard = self.start()
        self.through_to_features(wizard)
        wizard.back()
        wizard.wait_for("Installation type")
        wizard.choose(2)  # Minimal
        shown = wizard.wait_for("[x] Core files", through=PAGE_END)
        self.assertIn("[ ] Documentation", shown)
        wizard.cancel()
        self.assertNotEqual(wizard.finish(), 0)
        self.assertTrue(wizard.terminal_restored())

    def test_a_cancel_in_the_file_phase_leaves_the_machine_as_it_was(self):
        setup = self.machine.place("plain")
        before = self.machine.snapshot()
        wizard = self.start_installing(["-var:SlowFiles=1"], setup)
        wizard.wait_for("Installing")
        wizard.wait_for("10%")
        wizard.cancel()
        self.assertNotEqual(wizard.finish(), 0)
        self.assertIn("cancelled", wizard.output.decode("latin-1"))
        self.assertTrue(wizard.terminal_restored())
        self.maxDiff = None
        self.assertEqual(self.machine.snapshot(), before)

    def test_keys_typed_during_the_file_phase_change_nothing(self):
        wizard = self.start_installing(["-var:SlowFiles=1"])
        wizard.wait_for("Installing")
        wizard.wait_for("10%")
        wizard.send("xyz\r 12\r")
        self.end_with_enter(wizard, "has been installed")

    def test_a_box_of_the_engine_in_the_file_phase_gets_the_terminal_and_gives_it_back(self):
        wizard = self.start_installing(["-var:AskMidway=1"])
        wizard.wait_for("(Yes/No)?")
        box = wizard.output.rfind(b"Copy the files now?")
        self.assertTrue(wizard.terminal_restored(end=box))
        wizard.send("y\r")
        self.end_with_enter(wizard, "has been installed")
        if MODE == "screen":  # the full-screen page came back after the box
            self.assertGreater(wizard.output.rfind(b"\x1b[?1049h"), box)
        self.assertTrue(os.path.isfile(self.machine.path("C:\\Program Files\\Wizard Demo\\core.txt")))

    def test_a_box_of_the_file_phase_itself_gets_the_terminal_and_the_run_is_undone(self):
        # A file where the documentation's folder belongs: the file phase, on its own thread, cannot write
        # docs\\readme.txt, says so in a box and ends the run.
        folder = self.machine.path("C:\\Program Files\\Wizard Demo")
        os.makedirs(folder)
        with open(os.path.join(folder, "docs"), "w") as out:
            out.write("in the way\n")
        setup = self.machine.place("plain")
        before = self.machine.snapshot()
        wizard = self.start_installing(setup=setup)
        wizard.wait_for("(OK)?")
        box = wizard.output.rfind(b"The file readme.txt cannot be written.")
        self.assertGreater(box, 0)
        self.assertTrue(wizard.terminal_restored(end=box))
        wizard.send("ok\r")
        self.assertNotEqual(wizard.finish(), 0)
        self.assertIn("its changes were undone", wizard.output[box:].decode("latin-1"))
        self.assertTrue(wizard.terminal_restored())
        self.assertIn("The file readme.txt cannot be written.\tOK\terror\tOK\tterminal", self.machine.boxes())
        self.maxDiff = None
        self.assertEqual(self.machine.snapshot(), before)

    def test_a_session_end_while_a_page_waits_is_refused_and_the_page_goes_on(self):
        wizard = self.start()
        wizard.wait_for("Language")
        answers = run(TARNWICK, "--machine", self.machine.root, "machine", "logoff")
        self.assertIn("refused", answers)
        wizard.next()
        wizard.wait_for("Welcome")
        wizard.cancel()
        self.assertNotEqual(wizard.finish(), 0)
        self.assertTrue(wizard.terminal_restored())

    @unittest.skipUnless(MODE == "screen", "only a terminal that can show full screen has a choice")
    def test_the_line_mode_variable_gives_plain_lines_on_any_terminal(self):
        wizard = self.start(arguments=["-var:WizardMode=lines"])
        wizard.wait_for("Your choice")
        wizard.send("\x1b\r")
        wizard.wait_for("cancel the setup?")
        wizard.send("y\r")
        self.assertNotEqual(wizard.finish(), 0)
        self.assertNotIn(b"\x1b[?1049h", wizard.output)

    def test_a_project_without_features_shows_no_feature_page(self):
        wizard = self.start("nofeatures")
        self.enter_through(wizard, "Language", "Welcome", "Licence agreement", "Destination folder")
        self.assertNotIn("Features:", wizard.wait_for("Ready to install", through=PAGE_END))
        wizard.next()
        self.end_with_enter(wizard, "has been installed")
        self.assertNotIn(b"Installation type", wizard.output)
        self.assertNotIn(b"[x]", wizard.output)
        folder = self.machine.path("C:\\Program Files\\Wizard Demo")
        for name in ("core.txt", "docs/readme.txt", "samples/sample.txt"):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)

    def test_a_feature_tree_hundreds_deep_keeps_the_page_usable(self):
        wizard = self.start("deep")
        self.through_to_features(wizard)
        if MODE == "lines":  # every row is printed; a full screen shows the first ones
            wizard.wait_for("Level 300")
        wizard.next()
        self.enter_through(wizard, "Destination folder", "Ready to install")
        self.end_with_enter(wizard, "has been installed")

    def test_texts_of_every_length_keep_the_pages_usable(self):
        for option, (language, length) in enumerate(TEXT_LENGTHS.items(), start=3):
            with self.subTest(language=language, length=length):
                wizard = self.start("lengths")
                self.check_the_pages_in(wizard, option, length)
            wizard.child.terminate(True)  # after a failed check, so that the next run can use the setup file

    def check_the_pages_in(self, wizard, option, length):
        """The welcome page in the language of the `option` whose texts have `length` characters."""
        wizard.wait_for("Deutsch")  # a language the machine has no name for is listed without one
        wizard.choose(option)
        shown = wizard.wait_for("This will install", through=PAGE_END)
        if length > 5:
            self.assertIn("L%d:" % length, shown)
        wizard.next()
        # A text the translation leaves out stays English (a long title fills the title bar).
        wizard.wait_for("Read the licence agreement")
        wizard.cancel()
        self.assertNotEqual(wizard.finish(), 0)
        self.assertTrue(wizard.terminal_restored())

    def test_the_sample_product_brings_every_text_it_shows(self):
        wizard = self.start("sample")
        self.enter_through(wizard, "Welcome", "[x] Acme Widget", "Destination folder", "Ready to install")
        self.end_with_enter(wizard, "has been installed")
        removal = self.maintain(3, "will remove Acme Widget", "has been removed", "sample")
        for output in (wizard.output, removal.output):
            self.assertIsNone(re.search(rb"\[(Uninstall\.)?Strings\.\d+\]", output))

    def test_another_language_translates_the_wizard(self):
        wizard = self.start()
        wizard.wait_for("Language")
        wizard.choose(2)
        shown = wizard.wait_for("Willkommen", through=PAGE_END)
        self.assertIn("Hier wird Wizard Demo 2.5 eingerichtet.", shown.replace("\n", " "))
        wizard.cancel()
        self.assertNotEqual(wizard.finish(), 0)

    def test_a_missing_or_binary_licence_is_named(self):
        binary = os.path.join(self.machine.folder, "binary.txt")
        with open(binary, "wb") as out:
            out.write(bytes(range(256)) * 8)
        for licence, message in ((None, "cannot be read"), (binary, "is not a text file")):
            with self.subTest(message):
                arguments = ["-var:LicenseFile=C:\\Nowhere\\licence.txt"] if licence is None else []
                wizard = self.start(arguments=arguments, licence=licence)
                wizard.wait_for("Language")
                wizard.next()
                wizard.wait_for("Welcome")
                wizard.next()
                wizard.wait_for(message)
                wizard.cancel()
                self.assertNotEqual(wizard.finish(), 0)
                self.assertTrue(wizard.terminal_restored())

    def test_a_silent_run_shows_nothing_and_asks_nothing(self):
        wizard = self.start(arguments=["-s"])
        self.assertEqual(wizard.finish(), 0)
        self.assertNotIn(b"Welcome", wizard.output)
        self.assertTrue(os.path.isfile(self.machine.path("C:\\Program Files\\Wizard Demo\\core.txt")))

    def test_a_fatal_signal_restores_the_terminal(self):
        wizard = self.start()
        wizard.wait_for("Language")
        wizard.child.kill(signal.SIGSEGV)
        wizard._drain()
        self.assertEqual(wizard.finish(), -signal.SIGSEGV)
        self.assertTrue(wizard.terminal_restored())

    def test_modify_repair_and_remove_an_installed_product(self):
        self.install_with_defaults()
        self.assertTrue(self.machine.registered("WizardDemo"))
        folder = self.machine.path("C:\\Program Files\\Wizard Demo")

        wizard = self.start()
        wizard.wait_for("is installed on this computer")
        wizard.next()  # Modify
        wizard.wait_for("[x] Samples")
        wizard.toggle(3)
        wizard.wait_for("[ ] Samples")
        wizard.next()
        self.enter_through(wizard, "Ready to install")
        self.end_with_enter(wizard, "has been changed")
        self.assertFalse(os.path.exists(os.path.join(folder, "samples")))

        os.remove(os.path.join(folder, "core.txt"))
        self.maintain(2, "will repair Wizard Demo", "has been repaired")
        self.assertTrue(os.path.isfile(os.path.join(folder, "core.txt")))

        self.maintain(3, "will remove Wizard Demo", "has been removed")
        self.assertFalse(os.path.exists(os.path.join(folder, "core.txt")))
        self.assertFalse(self.machine.registered("WizardDemo"))


@unittest.skipUnless(MODE == "screen", "only full-screen pages have a size")
class ScreenSizeTest(unittest.TestCase):
    def test_a_tiny_terminal_keeps_the_page_usable(self):
        machine = Machine()
        self.addCleanup(machine.remove)
        Products.build()
        wizard = Wizard(machine, machine.place("plain"))
        wizard.wait_for("Language")
        wizard.child.setwinsize(10, 20)
        wizard.screen.resize(10, 20)
        wizard.wait_for("English")
        wizard.child.setwinsize(4, 12)
        wizard.screen.resize(4, 12)
        wizard.wait_for("Enlarge")
        wizard.child.setwinsize(24, 80)
        wizard.screen.resize(24, 80)
        wizard.next()
        wizard.wait_for("Welcome")
        wizard.cancel()
        self.assertNotEqual(wizard.finish(), 0)
        self.assertTrue(wizard.terminal_restored())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
