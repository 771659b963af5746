// Turns the Unicode Han database's reading file (Unihan_Readings.txt, or the .bz2 Debian's
// unicode-data ships) into the sound-alike comparison's table: every character's Mandarin readings
// without tones, as a C++ source.
//
// A character's readings are those of the modern dictionaries the file quotes (kTGHZ2013,
// kXHC1983) with kMandarin's; kHanyuPinyin, which also lists classical readings («信» shēn), is
// read only for a character none of these covers.
//
//   MakeSoundReadings <Unihan_Readings.txt[.bz2]> <output.cpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A toneless syllable in lower-case ASCII, ü written v; empty for anything else.
std::string Toneless(const std::string &reading)
{
    static const std::map<std::string, char> marked = {
        {"ā", 'a'}, {"á", 'a'}, {"ǎ", 'a'}, {"à", 'a'}, {"ē", 'e'}, {"é", 'e'}, {"ě", 'e'},
        {"è", 'e'}, {"ê", 'e'}, {"ế", 'e'}, {"ề", 'e'}, {"ī", 'i'}, {"í", 'i'}, {"ǐ", 'i'},
        {"ì", 'i'}, {"ō", 'o'}, {"ó", 'o'}, {"ǒ", 'o'}, {"ò", 'o'}, {"ū", 'u'}, {"ú", 'u'},
        {"ǔ", 'u'}, {"ù", 'u'}, {"ü", 'v'}, {"ǖ", 'v'}, {"ǘ", 'v'}, {"ǚ", 'v'}, {"ǜ", 'v'},
        {"ń", 'n'}, {"ň", 'n'}, {"ǹ", 'n'}, {"ḿ", 'm'}, {"m̀", 'm'}};
    std::string out;
    for (std::size_t i = 0; i < reading.size();) {
        const unsigned char c = static_cast<unsigned char>(reading[i]);
        if (c < 0x80) {
            if (c >= 'a' && c <= 'z')
                out += char(c);
            else if (c >= 'A' && c <= 'Z')
                out += char(c - 'A' + 'a');
            else
                return {};
            ++i;
            continue;
        }
        bool found = false;
        for (const auto &[from, to] : marked) {
            if (reading.compare(i, from.size(), from) == 0) {
                out += to;
                i += from.size();
                found = true;
                break;
            }
        }
        if (!found)
            return {};
    }
    // A combining mark after a letter (m̀ spelt apart) is dropped with the tone.
    return out;
}

std::vector<std::string> Split(const std::string &text, const char *separators)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        if (std::string(separators).find(c) != std::string::npos) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// The readings of one field's value: kMandarin «bo bǔ», kHanyuPinyin «10019.020:tiàn,tián
// 10020.030:...», kXHC1983 «0684.060:le 0711.150:liǎo».
std::vector<std::string> Readings(const std::string &field, const std::string &value)
{
    std::vector<std::string> readings;
    for (const std::string &entry : Split(value, " ")) {
        std::string list = entry;
        if (field != "kMandarin") {
            const std::size_t colon = entry.find(':');
            if (colon == std::string::npos)
                continue;
            list = entry.substr(colon + 1);
        }
        for (const std::string &reading : Split(list, ","))
            readings.push_back(reading);
    }
    return readings;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeSoundReadings Unihan_Readings.txt[.bz2] output.cpp\n");
        return 2;
    }
    const std::string input = argv[1];
    std::string text;
    if (input.size() > 4 && input.compare(input.size() - 4, 4, ".bz2") == 0) {
        const std::string command = "bzip2 -dc '" + input + "'";
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe) {
            std::perror("bzip2");
            return 1;
        }
        char buffer[65536];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        if (pclose(pipe) != 0) {
            std::fprintf(stderr, "MakeSoundReadings: bzip2 could not read %s\n", input.c_str());
            return 1;
        }
    } else {
        std::ifstream file(input, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "MakeSoundReadings: cannot read %s\n", input.c_str());
            return 1;
        }
        std::ostringstream all;
        all << file.rdbuf();
        text = all.str();
    }

    std::map<unsigned, std::set<std::string>> modern;
    std::map<unsigned, std::set<std::string>> classical;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != 'U')
            continue;
        const std::vector<std::string> cells = Split(line, "\t\r");
        if (cells.size() != 3)
            continue;
        const std::string &field = cells[1];
        const bool isModern = field == "kMandarin" || field == "kTGHZ2013" || field == "kXHC1983";
        if (!isModern && field != "kHanyuPinyin")
            continue;
        const unsigned codePoint = unsigned(std::strtoul(cells[0].c_str() + 2, nullptr, 16));
        for (const std::string &reading : Readings(field, cells[2])) {
            const std::string syllable = Toneless(reading);
            if (!syllable.empty())
                (isModern ? modern : classical)[codePoint].insert(syllable);
        }
    }
    for (const auto &[codePoint, readings] : classical) {
        if (!modern.count(codePoint))
            modern[codePoint] = readings;
    }
    if (modern.size() < 20000) {
        std::fprintf(stderr, "MakeSoundReadings: only %zu characters with readings in %s\n", modern.size(),
                     input.c_str());
        return 1;
    }

    std::set<std::string> syllableSet;
    for (const auto &entry : modern)
        syllableSet.insert(entry.second.begin(), entry.second.end());
    const std::vector<std::string> syllables(syllableSet.begin(), syllableSet.end());
    const auto indexOf = [&syllables](const std::string &s) {
        return unsigned(std::lower_bound(syllables.begin(), syllables.end(), s) - syllables.begin());
    };
    // Characters with the same readings share one list.
    std::map<std::vector<unsigned>, unsigned> lists;
    std::vector<unsigned> flat;
    std::vector<std::pair<unsigned, unsigned>> characters;
    for (const auto &[codePoint, readings] : modern) {
        std::vector<unsigned> list;
        for (const std::string &s : readings)
            list.push_back(indexOf(s));
        auto found = lists.find(list);
        if (found == lists.end()) {
            found = lists.emplace(list, unsigned(flat.size())).first;
            flat.push_back(unsigned(list.size()));
            flat.insert(flat.end(), list.begin(), list.end());
        }
        characters.emplace_back(codePoint, found->second);
    }

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << "// Generated at build time by engine/tools/MakeSoundReadings.cpp from the Unicode Han\n"
           "// database's Unihan_Readings.txt (Debian package unicode-data): Mandarin readings without\n"
           "// tones. Do not edit.\n"
           "#include \"engine/SoundReadings.h\"\n\nnamespace sorvane::soundreadings {\n\n";
    out << "const char *const Syllables[] = {";
    for (std::size_t i = 0; i < syllables.size(); ++i)
        out << (i % 12 ? " " : "\n    ") << '"' << syllables[i] << "\",";
    out << "\n};\nconst int SyllableCount = " << syllables.size() << ";\n\n";
    out << "// Per list: its length, then its syllables' indices.\nconst unsigned short Lists[] = {";
    for (std::size_t i = 0; i < flat.size(); ++i)
        out << (i % 16 ? " " : "\n    ") << flat[i] << ',';
    out << "\n};\n\n// Code point, then where its list starts in Lists; by code point.\n"
           "const unsigned Characters[][2] = {";
    for (std::size_t i = 0; i < characters.size(); ++i)
        out << (i % 6 ? " " : "\n    ") << "{0x" << std::hex << characters[i].first << std::dec << ", "
            << characters[i].second << "},";
    out << "\n};\nconst int CharacterCount = " << characters.size()
        << ";\n\n} // namespace sorvane::soundreadings\n";
    return out ? 0 : 1;
}
