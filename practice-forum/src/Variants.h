#pragma once

// The practice forum's special behaviours by name: the topic page variants (hostile pages and the
// conditions of a live service) and the special forums. Each is one enum with one table; every
// name a request, the seed or the test API uses is looked up here.

#include <optional>
#include <string>
#include <vector>

namespace practice_forum {

enum class TopicVariant {
    Plain,
    BeforeUnload,
    Dialogs,
    LateDelete,
    DeleteLoops,
    Offsite302,
    OffsiteScript,
    OffsiteMeta,
    Moved,
    MovedScript,
};

enum class SpecialForum {
    HostileAnchors,
    ManyAnchors,
    HugeText,
    Deep,
    Tamper,
    NeverLoads,
    RedirectLoop,
    Error500,
    TopicVariants,
};

template <typename Enum> struct Named
{
    Enum value;
    const char *name;
    const char *description;
};

const std::vector<Named<TopicVariant>> &TopicVariantTable();
const std::vector<Named<SpecialForum>> &SpecialForumTable();

// Plain is the empty name.
std::optional<TopicVariant> TopicVariantNamed(const std::string &name);
std::optional<SpecialForum> SpecialForumNamed(const std::string &name);
std::string NameOf(TopicVariant variant);
std::string NameOf(SpecialForum forum);

} // namespace practice_forum
