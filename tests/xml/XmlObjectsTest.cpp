// Persistent objects: property kinds and their text forms, load and write rules, comments, merging, lookups.
#include <gtest/gtest.h>

#include "support/TempMachine.h"
#include "xml/nvXMLObjects.h"

namespace tw::xml {
namespace {

// The names are indexed by the enum's order, and each keeps the "fr" prefix. TSample::EnumPrefix
// lets the text form drop it, so frCherry is written as fruit="cherry" and 'BANANA' reads back as
// frBanana.
enum TFruit : uint8_t { frApple, frBanana, frCherry };
constexpr const char* FruitNames[] = {"frApple", "frBanana", "frCherry"};
ValueNames EnumValueNames(TFruit) {
    return FruitNames;
}

// These names have no prefix. As a TEnumSet, a set is written as a comma list in declaration
// order, so {shared, dont_log} saves as "dont_log,shared".
enum TMark : uint8_t { dont_log, no_version, shared };
constexpr const char* MarkNames[] = {"dont_log", "no_version", "shared"};
ValueNames EnumValueNames(TMark) {
    return MarkNames;
}
using TMarks = TEnumSet<TMark>;

// TItem serves both as a list entry found by ID and as a parameter whose Name and Value are filled
// by SetParam.
class TItem : public TXMLObject {
    TW_XML_CLASS
public:
    using TXMLObject::TXMLObject;
    static constexpr std::string_view Element = "item";
    std::string ID;
    int32_t Number = 0;
    std::string Name;
    std::string Value;
};

// ParamClass tells the list which class its entries are. In the tests only <item> children become
// entries, and an <unknown/> beside them is dropped.
class TItems : public TXMLListOf<TItem, TXMLParamList> {
    TW_XML_CLASS
public:
    explicit TItems(TXMLObject* owner = nullptr) : TXMLListOf(owner) {}
    const TXMLClass& ParamClass() const override { return TItem::StaticClass(); }
};

class TSample : public TXMLObject {
    TW_XML_CLASS
public:
    // CreateLists runs here, so Items exists right after construction and after loading a document
    // without <items>. The test checks this with "lists are always there".
    explicit TSample(TXMLObject* owner = nullptr) : TXMLObject(owner) { CreateLists(); }
    bool Flag = false;
    int32_t Number = 0;
    TFruit Fruit = frApple;
    TMarks Marks;
    int64_t Size = 0;
    double Ratio = 0;
    char Letter = 0;
    std::string Text;
    std::string Renamed;
    std::unique_ptr<TItems> Items;
    std::unique_ptr<TItem> Child;
    std::unique_ptr<TXMLTag> Extra;

    // Only attributes are renamed. Both other='r' and renamed='r' load into Renamed, and saving
    // writes it back as "other".
    std::string XMLToPropName(std::string_view name, bool isElement) const override {
        return !isElement && SameText(name, "other") ? "renamed" : std::string(name);
    }
    std::string PropToXMLName(std::string_view name, bool isElement) const override {
        return !isElement && SameText(name, "renamed") ? "other" : std::string(name);
    }
    // Only Fruit gets a prefix. Marks is written with its names unchanged.
    std::string_view EnumPrefix(std::string_view propName) const override {
        return SameText(propName, "fruit") ? "fr" : "";
    }
};

// The listed properties are matched to XML names ignoring case, so attribute "number" loads Number
// and "id" loads ID.
const TXMLClass& TItem::StaticClass() {
    static const TXMLClass info =
        MakeXMLClass<TItem, TXMLObject>("TItem", {Prop("ID", &TItem::ID), Prop("Number", &TItem::Number),
                                                  Prop("Name", &TItem::Name), Prop("Value", &TItem::Value)});
    return info;
}
const TXMLClass& TItems::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TItems, TXMLParamList>("TItems", {});
    return info;
}
// Items, Child and Extra are held by pointer. Child is loaded from <child>, Items from <items>,
// and Extra keeps the raw <extra> tag with whatever lies inside, such as <deep/>.
const TXMLClass& TSample::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TSample, TXMLObject>(
        "TSample",
        {Prop("Flag", &TSample::Flag), Prop("Number", &TSample::Number), Prop("Fruit", &TSample::Fruit),
         Prop("Marks", &TSample::Marks), Prop("Size", &TSample::Size), Prop("Ratio", &TSample::Ratio),
         Prop("Letter", &TSample::Letter), Prop("Text", &TSample::Text), Prop("Renamed", &TSample::Renamed),
         Prop("Items", &TSample::Items), Prop("Child", &TSample::Child), Prop("Extra", &TSample::Extra)});
    return info;
}

// The root element's name is passed on each save, because the object does not carry it.
std::string Saved(const TXMLObject& object) {
    return object.SaveToText("sample");
}

// Read from the expectations: only '1' sets Flag. Integers accept $ hexadecimal, and $FFFFFFFF
// wraps to -1 in 32 bits. Malformed or out-of-range text leaves 0. Enum names are matched ignoring
// case but without their prefix, and unknown ones leave the default. Unknown set members are
// dropped. Ratio needs '.' and prints exponents as 1E20. Letter keeps the first character, and
// text is trimmed.
TEST(XmlProperties, TextFormsOfTheKinds) {
    struct Case {
        const char* attribute;
        const char* property;
        const char* reads; // as GetPropertyText gives it back (no prefix)
    } cases[] = {
        {"flag='1'", "Flag", "1"},
        {"flag='true'", "Flag", "0"},
        {"number='-12'", "Number", "-12"},
        {"number='$1F'", "Number", "31"},
        {"number='$FFFFFFFF'", "Number", "-1"},
        {"number='12a'", "Number", "0"},
        {"number='2147483648'", "Number", "0"},
        {"fruit='BANANA'", "Fruit", "frBanana"},
        {"fruit='kiwi'", "Fruit", "frApple"},
        {"fruit='frcherry'", "Fruit", "frApple"},
        {"marks='shared, dont_log'", "Marks", "dont_log,shared"},
        {"marks='DONT_LOG,shared,bogus'", "Marks", "dont_log,shared"},
        {"size='5000000000'", "Size", "5000000000"},
        {"ratio='1.5'", "Ratio", "1.5"},
        {"ratio='1e20'", "Ratio", "1E20"},
        {"ratio='0.0000001'", "Ratio", "1E-7"},
        {"ratio='1,5'", "Ratio", "0"},
        {"letter='xyz'", "Letter", "x"},
        {"text=' a b '", "Text", "a b"},
        {"other='r'", "Renamed", "r"},
        {"renamed='r'", "Renamed", "r"},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so a value from an earlier case cannot pass for this one.
        TSample sample;
        sample.LoadFromText(std::string("<sample ") + c.attribute + "/>", "sample");
        EXPECT_EQ(GetPropertyText(sample, c.property), c.reads) << c.attribute;
    }
}

TEST(XmlObjects, WritesAttributesSortedAndOmitsDefaults) {
    TSample sample;
    // Properties at their defaults (false, 0, frApple, empty) are left out, so an untouched sample
    // writes a bare element.
    EXPECT_EQ(Saved(sample), "<sample/>\r\n");
    sample.Text = "t";
    sample.Renamed = "r";
    sample.Fruit = frCherry;
    sample.Marks = {shared, dont_log};
    sample.Flag = true;
    sample.Size = 5000000000;
    sample.Letter = 'Q';
    sample.Number = -3;
    // Attribute names are lower case and sorted. Renamed is written as "other", so it falls
    // between number and size.
    EXPECT_EQ(Saved(sample), "<sample flag=\"1\" fruit=\"cherry\" letter=\"Q\" marks=\"dont_log,shared\" "
                             "number=\"-3\" other=\"r\" size=\"5000000000\" text=\"t\"/>\r\n");
}

TEST(XmlObjects, ChildElementsListsAndTags) {
    const std::string text =
        "<sample number='1'><!-- first --><child id='c'/><!-- after child -->"
        "<items><item id='a' number='1'/><!-- after a --><item id='b'/><unknown/></items>"
        "<EXTRA keep='1'><deep/></EXTRA><bogus/>text</sample>";
    TSample sample;
    // The root name is compared ignoring case. The unknown <bogus/> and the stray text are
    // dropped, while <EXTRA> is kept and written back in lower case.
    sample.LoadFromText(text, "SAMPLE");
    ASSERT_EQ(sample.Items->Count(), 2);
    EXPECT_EQ((*sample.Items)[1].ID, "b");
    // Ownership runs item to list to sample, so each entry's Owner is the list, not the sample.
    EXPECT_EQ((*sample.Items)[0].Owner, sample.Items.get());
    EXPECT_EQ(sample.Items->Owner, &sample);
    ASSERT_TRUE(sample.Child);
    EXPECT_EQ(sample.Child->ID, "c");
    ASSERT_TRUE(sample.Extra);
    EXPECT_EQ(sample.Extra->Name(), "extra");
    // Child elements come out in name order (child, extra, items). Each comment is written without
    // indent, right after the element it followed.
    EXPECT_EQ(Saved(sample),
              "<sample number=\"1\">\r\n<!-- first -->\r\n\t<child id=\"c\"/>\r\n<!-- after child -->\r\n"
              "\t<extra keep=\"1\">\r\n\t\t<deep/>\r\n\t</extra>\r\n"
              "\t<items>\r\n\t\t<item id=\"a\" number=\"1\"/>\r\n<!-- after a -->\r\n"
              "\t\t<item id=\"b\"/>\r\n\t</items>\r\n</sample>\r\n");
    // Empty lists are left out; a list that keeps comments is written to hold them.
    sample.LoadFromText("<sample><items><!-- only --></items></sample>", "sample");
    EXPECT_EQ(Saved(sample), "<sample>\r\n\t<items>\r\n<!-- only -->\r\n\t</items>\r\n</sample>\r\n");
    sample.LoadFromText("<sample/>", "sample");
    EXPECT_EQ(Saved(sample), "<sample/>\r\n");
    ASSERT_TRUE(sample.Items); // lists are always there
    // A root of another name loads nothing and does not throw.
    sample.LoadFromText("<other/>", "sample");
    EXPECT_EQ(Saved(sample), "<sample/>\r\n");
}

TEST(XmlObjects, CommentsFollowTheirItemsThroughInsertAndDelete) {
    TItems items;
    // Each comment belongs to the item before it; "head" comes before any item and "tail" after
    // the last.
    items.LoadFromText("<items><!-- head --><item id='a'/><!-- a --><item id='b'/><!-- b1 --><!-- b2 -->"
                       "<item id='c'/><!-- tail --></items>",
                       "items");
    const std::string saved = items.SaveToText("items");
    EXPECT_EQ(saved, "<items>\r\n<!-- head -->\r\n\t<item id=\"a\"/>\r\n<!-- a -->\r\n\t<item id=\"b\"/>\r\n"
                     "<!-- b1 -->\r\n<!-- b2 -->\r\n\t<item id=\"c\"/>\r\n<!-- tail -->\r\n</items>\r\n");
    // The list is passed as the owner, so the new item belongs to it before being inserted.
    auto inserted = std::make_unique<TItem>(&items);
    inserted->ID = "new";
    // The new item goes in after "a" and its comment, so "<!-- a -->" stays with "a". Deleting it
    // restores the first text exactly.
    items.Insert(1, std::move(inserted));
    EXPECT_EQ(items.SaveToText("items"),
              "<items>\r\n<!-- head -->\r\n\t<item id=\"a\"/>\r\n<!-- a -->\r\n\t<item id=\"new\"/>\r\n"
              "\t<item id=\"b\"/>\r\n<!-- b1 -->\r\n<!-- b2 -->\r\n\t<item id=\"c\"/>\r\n<!-- tail "
              "-->\r\n</items>\r\n");
    items.Delete(1);
    EXPECT_EQ(items.SaveToText("items"), saved);

    // A merged document's comments follow its own items, appended after the ones already there.
    xml::TXMLTag more;
    more.LoadFromText("<items><item id='d'/><!-- d --></items>");
    // LoadMerged appends "d" and its comment after the existing entries and "tail".
    items.LoadMerged(more);
    EXPECT_EQ(items.SaveToText("items"),
              "<items>\r\n<!-- head -->\r\n\t<item id=\"a\"/>\r\n<!-- a -->\r\n\t<item id=\"b\"/>\r\n"
              "<!-- b1 -->\r\n<!-- b2 -->\r\n\t<item id=\"c\"/>\r\n<!-- tail -->\r\n\t<item id=\"d\"/>\r\n"
              "<!-- d -->\r\n</items>\r\n");
}

TEST(XmlObjects, AssignReloadsWhileMergingAdds) {
    const std::string text = "<sample number='2'><items><item id='a'/><!-- c --></items></sample>";
    TSample sample;
    sample.LoadFromText(text, "sample");
    // Loading the same text twice still gives one item and one comment, so a load replaces what
    // was there instead of adding to it.
    sample.LoadFromText(text, "sample");
    EXPECT_EQ(sample.Items->Count(), 1);
    EXPECT_EQ(sample.Items->Comments.size(), 1u);

    TXMLTag tag;
    tag.LoadFromText("<sample text='t'><items><item id='b'/></items><child id='x'/></sample>");
    // A merge keeps properties the tag does not mention, such as Number 2, sets the ones it names
    // and appends list entries. Merging the same tag again adds "b" a second time, giving 3
    // entries. Merging is false again once it returns.
    sample.LoadMerged(tag);
    EXPECT_FALSE(sample.Merging);
    EXPECT_EQ(sample.Number, 2);
    EXPECT_EQ(sample.Text, "t");
    ASSERT_EQ(sample.Items->Count(), 2);
    EXPECT_EQ((*sample.Items)[1].ID, "b");
    sample.LoadMerged(tag);
    EXPECT_EQ(sample.Items->Count(), 3);

    TSample copy;
    // Assign copies properties, lists and comments, so both objects write identical text.
    copy.Assign(sample);
    EXPECT_EQ(Saved(copy), Saved(sample));

    TXMLTag target;
    struct TOther : TPersistent {
        std::string ClassName() const override { return "TOther"; }
    } other;
    // Assigning to a persistent object that is not of this kind throws EConvertError, naming both
    // classes.
    try {
        sample.AssignTo(other);
        FAIL();
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "Cannot assign a TSample to a TOther");
    }
}

TEST(XmlObjects, ListLookupsAndParams) {
    TItems items;
    items.LoadFromText("<items><item id='One' number='7'/><item id='two' number='-1'/></items>", "items");
    // FindByID ignores case. FindByProp with true does not, so "ONE" misses "One".
    EXPECT_EQ(items.FindByID("ONE"), &items[0]);
    EXPECT_EQ(items.FindByProp("ID", "ONE", true), nullptr);
    // Number is compared as a value, so "$7" matches 7. Text that is not a number, or a property
    // the class lacks, finds nothing.
    EXPECT_EQ(items.FindByProp("Number", "$7", false), &items[0]);
    EXPECT_EQ(items.FindByProp("number", "-1", false), &items[1]);
    EXPECT_EQ(items.FindByProp("Number", "x", false), nullptr);
    EXPECT_EQ(items.FindByProp("Missing", "7", false), nullptr);
    EXPECT_EQ(items.IndexOf(&items[1]), 1);
    // Remove returns the index the item had. One entry is left, so First and Last are the same.
    EXPECT_EQ(items.Remove(&items[0]), 0);
    EXPECT_EQ(items.First(), items.Last());

    TItems params;
    params.SetParam("A", "1");
    // SetParam finds the entry by name ignoring case, so the second call updates the same entry.
    // Its Name becomes "a" and its integer value the text "2".
    params.SetParamInt("a", 2);
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params.FindParam("A"), &params[0]);
    EXPECT_EQ(params[0].Name, "a");
    EXPECT_EQ(params[0].Value, "2");
}

TEST(XmlObjects, FilesOfTheMachine) {
    test::TempMachine machine;
    TSample sample;
    sample.Number = 5;
    // The file goes to drive C of the temporary machine, readable on the host through HostPath.
    ASSERT_TRUE(sample.SaveToFile("C:\\sample.xml", "Sample"));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("sample.xml")), "<sample number=\"5\"/>\r\n");
    TSample loaded;
    EXPECT_TRUE(loaded.LoadFromFile("C:\\sample.xml", "SAMPLE"));
    EXPECT_EQ(loaded.Number, 5);
    // A root name other than the one asked for makes the load return false, just as a missing file
    // does.
    EXPECT_FALSE(loaded.LoadFromFile("C:\\sample.xml", "other"));
    EXPECT_FALSE(loaded.LoadFromFile("C:\\missing.xml", "sample"));

    // Cut short, the document loads what it holds, unless its end is required: then nothing is loaded.
    test::WriteHostFile(machine.HostPath("cut.xml"), "<sample number='7'><items><item id='a'/>");
    // Without RequireRootEnd, the number and the one item read before the cut are loaded.
    EXPECT_TRUE(loaded.LoadFromFile("C:\\cut.xml", "sample"));
    EXPECT_EQ(loaded.Number, 7);
    EXPECT_EQ(loaded.Items->Count(), 1);
    TSample untouched;
    untouched.Number = 5;
    // With RequireRootEnd the error is thrown before anything is applied, so Number stays 5 and
    // Items stays empty.
    EXPECT_THROW(untouched.LoadFromFile("C:\\cut.xml", "sample", TXMLEnd::RequireRootEnd), TXMLParserError);
    EXPECT_EQ(untouched.Number, 5);
    EXPECT_EQ(untouched.Items->Count(), 0);
}

} // namespace
} // namespace tw::xml
