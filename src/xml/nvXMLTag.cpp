// The tag tree: nodes and their child lists, deep copies, and load and save through the machine's files.
#include <algorithm>

#include "platform/Files.h"
#include "xml/nvXMLParser.h"

namespace tw::xml {

void TPersistent::AssignTo(TPersistent& destination) const {
    throw EConvertError("Cannot assign a " + ClassName() + " to a " + destination.ClassName());
}

int TXMLTagList::AddChild(std::unique_ptr<TXMLTag> tag) {
    tag->Parent = Owner;
    items_.push_back(std::move(tag));
    return Count() - 1;
}

void TXMLTagList::Clear() {
    // Each node's children are moved out before the node is freed, so no destructor recurses.
    std::vector<std::unique_ptr<TXMLTag>> pending = std::move(items_);
    items_.clear();
    while (!pending.empty()) {
        std::unique_ptr<TXMLTag> tag = std::move(pending.back());
        pending.pop_back();
        for (auto& child : tag->Children.items_) pending.push_back(std::move(child));
        tag->Children.items_.clear();
    }
}

void TXMLTag::SetName(std::string_view name) {
    name_.assign(name);
    for (char& c : name_)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void TXMLTag::Clear() {
    SetName({});
    Text.clear();
    Attributes.clear();
    Children.Clear();
    Kind = xkElement;
}

void TXMLTag::CopyNode(const TXMLTag& source) {
    Kind = source.Kind;
    SetName(source.Name());
    Text = source.Text;
    Attributes = source.Attributes;
}

void TXMLTag::Assign(const TPersistent& source) {
    const auto* tag = dynamic_cast<const TXMLTag*>(&source);
    if (!tag) return TPersistent::Assign(source);
    if (tag == this) return;
    // A node of this subtree would be freed by Clear() before it is read: copy it aside first.
    for (const TXMLTag* above = tag->Parent; above; above = above->Parent)
        if (above == this) {
            TXMLTag copy;
            copy.Assign(*tag);
            return Assign(copy);
        }
    Clear();
    CopyNode(*tag);
    // Copies level by level with an explicit list of (original, copy) pairs instead of recursing.
    std::vector<std::pair<const TXMLTag*, TXMLTag*>> pending{{tag, this}};
    while (!pending.empty()) {
        auto [original, copy] = pending.back();
        pending.pop_back();
        for (const auto& child : original->Children) {
            auto childCopy = std::make_unique<TXMLTag>();
            childCopy->CopyNode(*child);
            pending.emplace_back(child.get(), childCopy.get());
            copy->Children.AddChild(std::move(childCopy));
        }
    }
}

bool TXMLTag::LoadFromFile(std::string_view fileName, TXMLEnd end) {
    using namespace platform;
    auto file = CreateFile(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!file) return false;
    const int64_t size = file->Size();
    if (size < 0 || size > UINT32_MAX) return false;
    std::string text(static_cast<std::size_t>(size), '\0');
    for (std::size_t done = 0; done < text.size();) {
        uint32_t read = 0;
        if (!file->Read(text.data() + done, static_cast<uint32_t>(text.size() - done), read) || read == 0)
            return false;
        done += read;
    }
    file.reset();
    LoadFromText(text, end);
    return true;
}

bool TXMLTag::SaveToFile(std::string_view fileName) const {
    using namespace platform;
    if (name_.empty()) return false;
    const std::string text = GetText();
    SetFileAttributes(fileName, FILE_ATTRIBUTE_NORMAL);
    DeleteFile(fileName);
    auto file = CreateFile(fileName, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (!file) return false;
    uint32_t written = 0;
    return file->Write(text.data(), static_cast<uint32_t>(text.size()), written) && written == text.size();
}

} // namespace tw::xml
