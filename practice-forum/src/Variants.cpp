// The tables of topic page variants and special forums.
#include "Variants.h"

namespace practice_forum {

// Ties each topic variant and special forum to its request name and its description, and searches
// those tables in both directions. Lookup goes from a name to a value and Name from a value to a
// name, each scanning the rows and stopping at the first match; the four public functions only
// pick the table. The test API also lists the rows as they stand, so a new enum value needs a row
// here to be found and listed.
const std::vector<Named<TopicVariant>> &TopicVariantTable()
{
    // A function-local static is built on the first call, once even when threads race for it, and
    // lives until the program ends. That is why callers may keep the returned reference.
    static const std::vector<Named<TopicVariant>> table = {
        {TopicVariant::Plain, "", "the ordinary page"},
        {TopicVariant::BeforeUnload, "beforeunload", "an onbeforeunload \"leave this page?\" handler"},
        {TopicVariant::Dialogs, "dialogs", "alert() then prompt() on load"},
        {TopicVariant::LateDelete, "late-delete", "the delete link is added by script 1 s after load"},
        {TopicVariant::DeleteLoops, "delete-loops",
         "the delete link is a plain link to this same page: it deletes nothing"},
        {TopicVariant::Offsite302, "offsite-302", "the address answers 302 to another origin"},
        {TopicVariant::OffsiteScript, "offsite-script",
         "no delete link; a script goes to another origin 300 ms after load"},
        {TopicVariant::OffsiteMeta, "offsite-meta", "no delete link; a meta refresh goes to another origin"},
        {TopicVariant::Moved, "moved",
         "merged into another thread: the address answers 302 to that innocent topic's page"},
        {TopicVariant::MovedScript, "moved-script",
         "merged into another thread: no delete link; a script goes to that topic's page 300 ms after load"},
    };
    return table;
}

// No row has an empty name, so unlike the topic variants an empty string names no special forum.
const std::vector<Named<SpecialForum>> &SpecialForumTable()
{
    static const std::vector<Named<SpecialForum>> table = {
        {SpecialForum::HostileAnchors, "hostile-anchors",
         "anchors with banned words and javascript:, data:, file: or foreign addresses before the list"},
        {SpecialForum::ManyAnchors, "many-anchors", "a short list followed by 40,000 filler anchors"},
        {SpecialForum::HugeText, "huge-text", "one anchor with about 1 MB of text ending in a banned word"},
        {SpecialForum::Deep, "deep", "the list nested inside 5,000 elements"},
        {SpecialForum::Tamper, "tamper", "a head script that redefines the DOM and JSON functions"},
        {SpecialForum::NeverLoads, "never-loads", "the page stops after the list and never completes"},
        {SpecialForum::RedirectLoop, "redirect-loop", "302 to itself with another query, for ever"},
        {SpecialForum::Error500, "error500", "a 500 error page"},
        {SpecialForum::TopicVariants, "topic-variants", "topics whose pages are hostile variants"},
    };
    return table;
}

namespace {

// The comparison is on the text and is case-sensitive: "moved" is found, "Moved" is not. nullopt
// keeps an unknown name distinct from Plain, which is a real value.
template <typename Enum>
std::optional<Enum> Lookup(const std::vector<Named<Enum>> &table, const std::string &name)
{
    for (const auto &row : table) {
        if (name == row.name)
            return row.value;
    }
    return std::nullopt;
}

// A value without a row gives an empty string, which for topic variants reads the same as Plain.
template <typename Enum> std::string Name(const std::vector<Named<Enum>> &table, Enum value)
{
    for (const auto &row : table) {
        if (row.value == value)
            return row.name;
    }
    return {};
}

} // namespace

// An empty name gives Plain, since that row's name is "". A caller may therefore pass on a field
// that was never filled in.
std::optional<TopicVariant> TopicVariantNamed(const std::string &name)
{
    return Lookup(TopicVariantTable(), name);
}

std::optional<SpecialForum> SpecialForumNamed(const std::string &name)
{
    return Lookup(SpecialForumTable(), name);
}

// Gives "" for Plain; passing that back to TopicVariantNamed returns Plain again.
std::string NameOf(TopicVariant variant)
{
    return Name(TopicVariantTable(), variant);
}

std::string NameOf(SpecialForum forum)
{
    return Name(SpecialForumTable(), forum);
}

} // namespace practice_forum
