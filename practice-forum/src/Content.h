#pragma once

// Deterministic, realistic-looking seeded content for the practice forum.

#include <cstdint>
#include <string>
#include <vector>

#include "Variants.h"

namespace practice_forum {

// Disguised: spam whose banned word is disguised (capitals, width, symbols, zero-width characters,
// traditional characters, look-alike letters) so that the plain rules miss it. LookAlike: innocent
// titles close to a banned word that no matcher, folding or not, should catch.
enum class TitleKind { Normal, Spam, NearMiss, Disguised, LookAlike };

struct SeedTopic
{
    std::string title;
    std::string author;
    std::string lastReplier;
    TitleKind kind = TitleKind::Normal;
    bool pinned = false;
    bool isProtected = false;
    TopicVariant variant = TopicVariant::Plain;
    int replies = 0;
    int64_t ageMs = 0;          // how long before start-up the topic was created
    int64_t lastReplyAgeMs = 0; // how long before start-up its last reply came
};

// Small deterministic generator (the standard distributions are not portable across libraries).
class Rng
{
public:
    explicit Rng(uint64_t seed)
        : s_(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL)
    {}
    uint64_t next()
    {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform-ish in [0, n); n > 0.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    int range(int lo, int hi) { return lo + static_cast<int>(below(static_cast<uint32_t>(hi - lo + 1))); }

private:
    uint64_t s_;
};

// Title pools. Spam titles carry a default banned word (some broken up by characters that the
// normalisation removes); near-miss titles look like spam but must not match.
const std::vector<std::string> &SpamTitles();
const std::vector<std::string> &NearMissTitles();
const std::vector<std::string> &NormalTitles();
const std::vector<std::string> &DisguisedSpamTitles();
const std::vector<std::string> &LookAlikeTitles();
const std::vector<std::string> &Authors();
const std::vector<std::string> &SpamAuthors();
const std::vector<std::string> &ReplyTexts();

// The main forum's topics in creation order (oldest first). With at least four topics two of
// them are pinned; about a fifth are spam, a sixth near misses; with at least 24 unpinned topics,
// the disguised spam and look-alike titles take the places of everyday ones; the oldest spam
// topic and one normal topic are protected.
std::vector<SeedTopic> MainForumSeed(uint32_t seed, int count);

// Topics of a special forum, oldest first; empty for a forum without topics.
std::vector<SeedTopic> VariantForumSeed(SpecialForum forum, uint32_t seed);

} // namespace practice_forum
