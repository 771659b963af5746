#pragma once

// How the list's matches are acted on; kept in sorvane.conf beside data.dat.

namespace sorvane {

// What a topic that only the disguised comparison catches gets; the same for the sound-alike one.
enum class DisguisedAction {
    Ignore, // nothing: the exact comparison alone decides, as without these rules
    Record, // recorded as suspect, not sent
    Delete, // sent like an exact match
};

struct MatchSettings
{
    DisguisedAction disguised = DisguisedAction::Record;
    // Nothing is sent: what would be is recorded as matched, to try words safely.
    bool watchOnly = false;
    // A topic that only the sound-alike comparison catches: its own setting, since sound-alikes
    // risk more than spellings.
    DisguisedAction soundAlike = DisguisedAction::Record;

    bool operator==(const MatchSettings &other) const
    {
        return disguised == other.disguised && soundAlike == other.soundAlike && watchOnly == other.watchOnly;
    }
    bool operator!=(const MatchSettings &other) const { return !(*this == other); }
};

} // namespace sorvane
