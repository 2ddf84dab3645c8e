// INI files held whole in memory (TnvIniFile), and a cache of one instance per file behind module-level
// functions, so that many item writes to one file cost one parse and one write.
#pragma once

#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/Files.h"

namespace tw::system {

// An input/output error, such as an INI file that exists but cannot be opened.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TnvIniFile {
public:
    // Sets the options and loads the file (a bare name lies in the Windows folder). Throws EInOutError with
    // "Cannot open file %s" when the file exists but cannot be opened.
    TnvIniFile(std::string fileName, bool stripQuotes, bool trimAroundEquals, bool skipLinesWithoutEquals,
               bool ignoreComments, bool readOnly);
    // Writes the file if modified.
    virtual ~TnvIniFile();
    TnvIniFile(const TnvIniFile&) = delete;
    TnvIniFile& operator=(const TnvIniFile&) = delete;

    virtual std::string ReadString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue);
    virtual void WriteString(std::string_view section, std::string_view key, std::string_view value);
    virtual int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue);
    virtual void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    virtual bool ReadBool(std::string_view section, std::string_view key, bool defaultValue);
    virtual void WriteBool(std::string_view section, std::string_view key, bool value);
    // Appends the keys of the section's lines.
    virtual void ReadSection(std::string_view section, std::vector<std::string>& keys);
    // Replaces the list with the section names.
    virtual void ReadSections(std::vector<std::string>& names);
    // When the section exists: its lines, then the caller's lines whose key the section lacks.
    virtual void ReadSectionValues(std::string_view section, std::vector<std::string>& lines);
    virtual void WriteSectionValues(std::string_view section, const std::vector<std::string>& lines);
    virtual void EraseSection(std::string_view section);
    // Whether the section holds the line key=value (the key compared ignoring case, the value exactly).
    bool HasLine(std::string_view section, std::string_view key, std::string_view value);
    // Removes the first line with the key; negative when there is none.
    virtual int DeleteKey(std::string_view section, std::string_view key);
    // Appends "[name]", the lines and an empty line for every section that has lines.
    virtual void SaveToStrings(std::vector<std::string>& lines);
    // Writes the file when modified, then clears Modified.
    virtual void UpdateFile();

    const std::string& FileName() const { return fileName_; }
    bool Modified() const { return modified_; }
    bool ReadOnly() const { return readOnly_; }
    // While true, keys are never found in an existing section, so WriteString appends even an existing key.
    bool AppendKeys = false;
    // UpdateFile writes a new file and renames it over the old one (WriteFileAtomically), so that a stop
    // during the write never leaves the file cut short.
    bool AtomicWrites = false;

private:
    struct Section {
        std::string name;
        std::list<std::string> lines;
        // For each key (ignoring case), its lines in file order.
        std::unordered_map<std::string, std::list<std::list<std::string>::iterator>, TextHash, TextEqual>
            keys;

        void Append(std::string line);
    };
    using SectionList = std::list<Section>;

    void Load();
    void WriteInPlace(const std::string& text);
    void ReplaceWhole(const std::string& text);
    void ParseLine(std::string line, Section*& current);
    Section* FindSection(std::string_view name);
    Section& FindOrAddSection(std::string_view name);
    std::string Text() const;

    std::string fileName_;
    std::unique_ptr<platform::FileHandle> handle_;
    bool modified_ = false;
    SectionList sections_;
    std::unordered_map<std::string, SectionList::iterator, TextHash, TextEqual> sectionIndex_;
    bool readOnly_;
    bool ignoreComments_, skipLinesWithoutEquals_, trimAroundEquals_, stripQuotes_;
};

// The cached instance of a file (created with the module's options when missing). A cached read-only
// instance is replaced when a writable one is asked for.
TnvIniFile& CachedIniFile(std::string_view file, bool writable);

std::string ReadIniString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view defaultValue);
void ReadIniSections(std::string_view file, std::vector<std::string>& names);
void ReadIniSection(std::string_view file, std::string_view section, std::vector<std::string>& keys);
void ReadIniSectionValues(std::string_view file, std::string_view section, std::vector<std::string>& lines);
bool WriteIniString(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value);
void DeleteIniKey(std::string_view file, std::string_view section, std::string_view key);
void EraseIniSection(std::string_view file, std::string_view section);
// Writes a cached file if modified and drops it from the cache.
void FlushIniFile(std::string_view file);
void FlushIniFiles();

} // namespace tw::system
