// The preparation window and the splash as Windows windows: pictures in windows of the main window's class
// with window procedures of their own, or the dialog "DLG_PRESETUP" of the program's module.
#include "platform/win32/WindowsSupport.h"

#include "platform/PresetupWindows.h"
#include "platform/win32/MainThreadWindow.h"
#include "platform/win32/PresetupDialog.h"

#include <vector>

namespace tw::platform {

namespace {

using win32::UniqueBitmap;
using win32::UniqueWindow;

// The progress bar on the package's picture, in pixels, and its colours (COLORREF values).
constexpr RECT kPictureBar{76, 160, 76 + 167, 160 + 16};
constexpr COLORREF kBarColor = 0xFFC876, kBarBackground = 0xFFFFEB;

struct PictureWindow {
    UniqueWindow window;
    UniqueBitmap bitmap;
};

struct Preparation : PictureWindow {
    HWND bar = nullptr;
};

PictureWindow splash;
Preparation preparation;

// The window first, so that nothing paints a released bitmap.
void Release(PictureWindow& picture) {
    picture.window.Reset();
    picture.bitmap.Reset();
}

void Paint(HWND window, HBITMAP bitmap) {
    PAINTSTRUCT paint;
    const HDC target = ::BeginPaint(window, &paint);
    const HDC source = ::CreateCompatibleDC(target);
    const HGDIOBJ previous = ::SelectObject(source, bitmap);
    BITMAP size{};
    ::GetObjectA(bitmap, sizeof size, &size);
    ::BitBlt(target, 0, 0, size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
    ::SelectObject(source, previous);
    ::DeleteDC(source);
    ::EndPaint(window, &paint);
}

// A picture window paints the bitmap it keeps in its user data, which covers the whole window: the
// background is never erased under it.
LRESULT CALLBACK PictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) return 1;
    if (message != WM_PAINT) return ::DefWindowProcA(window, message, wParam, lParam);
    Paint(window, reinterpret_cast<HBITMAP>(::GetWindowLongPtrA(window, GWLP_USERDATA)));
    return 0;
}

UniqueBitmap LoadBitmapFile(const std::string& path) {
    return UniqueBitmap(
        static_cast<HBITMAP>(::LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE)));
}

// A window of the main window's class, titled `title`, at the picture's place, that shows the picture's
// bitmap.
UniqueWindow CreatePictureWindow(const char* title, const TWindowRect& at, const PictureWindow& picture) {
    UniqueWindow window(::CreateWindowExA(0, win32::kMainWindowClass, title, WS_POPUP, at.Left, at.Top,
                                          at.Right - at.Left, at.Bottom - at.Top, win32::MainThreadWindow(),
                                          nullptr, ::GetModuleHandleA(nullptr), nullptr));
    if (!window) return window;
    ::SetWindowLongPtrA(window.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(picture.bitmap.Get()));
    ::SetWindowLongPtrA(window.Get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PictureProc));
    return window;
}

RECT ToRECT(const TWindowRect& rect) {
    return RECT{rect.Left, rect.Top, rect.Right, rect.Bottom};
}

// Gives the window the region's shape; the window keeps the region.
void SetShape(HWND window, const TWindowShape& shape) {
    if (shape.File != TRegionFile::Read) return;
    // The RGNDATA block: its header takes the room of two rectangles, the region's rectangles follow.
    static_assert(sizeof(RGNDATAHEADER) == 2 * sizeof(RECT));
    std::vector<RECT> block(2);
    for (const TWindowRect& rect : shape.Rects) block.push_back(ToRECT(rect));
    auto* data = reinterpret_cast<RGNDATA*>(block.data());
    data->rdh = {sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(shape.Rects.size()),
                 static_cast<DWORD>(shape.Rects.size() * sizeof(RECT)), ToRECT(shape.Bound)};
    const HRGN region = ::ExtCreateRegion(nullptr, static_cast<DWORD>(block.size() * sizeof(RECT)), data);
    if (region && !::SetWindowRgn(window, region, TRUE)) ::DeleteObject(region);
}

void SetAlpha(HWND window, uint8_t alpha) {
    ::SetWindowLongA(window, GWL_EXSTYLE, ::GetWindowLongA(window, GWL_EXSTYLE) | WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(window, 0, alpha, LWA_ALPHA);
}

void ShowNow(HWND window) {
    ::ShowWindow(window, SW_SHOW);
    ::InvalidateRect(window, nullptr, TRUE);
    ::UpdateWindow(window);
}

void InitProgressBars() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
}

// The package's picture with a progress bar in the engine's colours; false when it cannot be loaded.
bool CreatePreparationPicture(const TPictureWindow& picture) {
    preparation.bitmap = LoadBitmapFile(picture.BitmapPath);
    if (!preparation.bitmap) return false;
    preparation.window = CreatePictureWindow("TWPresetupWindow", picture.Placement, preparation);
    if (!preparation.window) {
        Release(preparation);
        return false;
    }
    preparation.bar =
        ::CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, kPictureBar.left, kPictureBar.top,
                          kPictureBar.right - kPictureBar.left, kPictureBar.bottom - kPictureBar.top,
                          preparation.window.Get(), nullptr, ::GetModuleHandleA(nullptr), nullptr);
    ::SendMessageA(preparation.bar, PBM_SETBARCOLOR, 0, kBarColor);
    ::SendMessageA(preparation.bar, CCM_SETBKCOLOR, 0, kBarBackground);
    SetShape(preparation.window.Get(), picture.Shape);
    return true;
}

// The built-in dialog, titled and placed; false when the program carries no such dialog.
bool CreatePreparationDialog(const std::string& title, const TPlaceWindow& place) {
    preparation.window.Reset(::CreateDialogParamA(::GetModuleHandleA(nullptr), TW_PRESETUP_DIALOG,
                                                  win32::MainThreadWindow(), nullptr, 0));
    if (!preparation.window) return false;
    ::SetWindowTextA(preparation.window.Get(), title.c_str());
    preparation.bar = ::GetDlgItem(preparation.window.Get(), TW_PRESETUP_BAR);
    RECT size;
    ::GetWindowRect(preparation.window.Get(), &size);
    const TWindowRect at = place(size.right - size.left, size.bottom - size.top);
    ::SetWindowPos(preparation.window.Get(), nullptr, at.Left, at.Top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

} // namespace

bool CreateSplashWindow(const TPictureWindow& picture, const TSplashLook& look) {
    splash.bitmap = LoadBitmapFile(picture.BitmapPath);
    if (!splash.bitmap) return false;
    splash.window = CreatePictureWindow("TWSplashWindow", picture.Placement, splash);
    if (!splash.window) {
        Release(splash);
        return false;
    }
    SetShape(splash.window.Get(), picture.Shape);
    if (look.Alpha) SetAlpha(splash.window.Get(), *look.Alpha);
    ShowNow(splash.window.Get());
    return true;
}

void SplashPictureUnreadable() {}

void DestroySplashWindow() {
    Release(splash);
}

void CreatePreparationWindow(const std::string& title, const std::optional<TPictureWindow>& picture,
                             const TPlaceWindow& placeDialog) {
    InitProgressBars();
    if (!(picture && CreatePreparationPicture(*picture)) && !CreatePreparationDialog(title, placeDialog))
        return;
    ::SendMessageA(preparation.bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    ::SendMessageA(preparation.bar, PBM_SETSTEP, 1, 0);
    ::SendMessageA(preparation.bar, PBM_SETPOS, 0, 0);
    ShowNow(preparation.window.Get());
}

void SetPreparationCaption(const std::string& title) {
    if (preparation.window) ::SetWindowTextA(preparation.window.Get(), title.c_str());
}

void SetPreparationBar(int percent) {
    if (preparation.bar) ::SendMessageA(preparation.bar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void DestroyPreparationWindow() {
    Release(preparation);
    preparation.bar = nullptr;
}

} // namespace tw::platform
