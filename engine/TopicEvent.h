#pragma once

// What the cycle reports about the topics it handles: the window turns each report into a history
// line and a status-line notice.

#include <QString>

namespace sorvane {

// Why a topic was given up on.
enum class GiveUpReason {
    NoDeleteLink, // its own page showed no delete link, twice
    StillListed,  // still on the forum page long after its delete link was clicked
    LeftForum,    // its page tried to take the deleting browser off the forum
    NeverLoaded,  // sent again and again, its page never got to a delete link
    Moved,        // its page turned out to be another topic's (merged, or moved by a script)
    RulesChanged, // by the time its page was ready, the rules in force no longer sent it
};

// Which comparison caught a topic's link text, or that the moderator sent it.
enum class MatchRule {
    Exact,      // the list's own rules: Latin-1 noise dropped, upper-cased, substring
    Disguised,  // both sides folded (width, case, traditional characters, look-alikes, noise)
    SoundAlike, // both sides folded, then compared by their Mandarin readings (薇信 for 微信)
    Manual,     // the moderator chose to delete it (a topic the tool had only recorded)
};

// What happened to one topic, for the window's history and status line.
struct TopicEvent
{
    enum class Kind {
        Sent,        // opened in the deleting browser
        Clicked,     // its delete link was clicked and the page has handled the click
        Gone,        // a clicked topic is no longer on the forum page
        Undeletable, // given up on; see reason
        Suspect,     // only the disguised or the sound-alike comparison caught it, and that is only recorded
        Matched,     // caught while only watching: recorded, not sent
    };
    Kind kind = Kind::Sent;
    QString address;
    QString text;    // the link text as shown
    QString keyword; // the list entry that matched
    GiveUpReason reason = GiveUpReason::NoDeleteLink;
    MatchRule rule = MatchRule::Exact;
};

} // namespace sorvane
