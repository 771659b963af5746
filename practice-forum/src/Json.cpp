/*
 * Writes strings as JSON literals and reads JSON text into a tree of Value by recursive descent.
 * Parse runs a Parser over the text: document reads one value, and value picks the reading method
 * by the first character, with object and array calling back into value for what they hold. All of
 * them move one shared position forward, and each leaves it just past what it read. A failure
 * records its reason once, and false then travels up through every caller.
 */
#include "Json.h"

#include <cstdlib>

namespace practice_forum::json {

std::string Quote(const std::string &s)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    // unsigned char matters here: with a signed char, UTF-8 bytes from 0x80 up would be negative
    // and pass the c < 0x20 test as control characters.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
    return out;
}

const Value *Value::find(const std::string &key) const
{
    if (type != Type::Object)
        return nullptr;
    // A linear search in document order. The parser keeps repeated keys, so the first of them is
    // the one found.
    for (const auto &kv : object) {
        if (kv.first == key)
            return &kv.second;
    }
    return nullptr;
}

namespace {

// Holds the text by reference, so the string must outlive the parser. An instance is good for one
// document, as neither the position nor the error is ever reset.
class Parser
{
public:
    explicit Parser(const std::string &t)
        : t_(t)
    {}

    bool document(Value &out)
    {
        ws();
        if (!value(out, 0))
            return false;
        ws();
        // A valid value is not enough: in "1 2" the position stops at the 2, short of the end, and
        // the text is refused.
        if (p_ != t_.size())
            return fail("trailing characters");
        return true;
    }
    std::string error;

private:
    const std::string &t_;
    size_t p_ = 0;

    bool fail(const char *why)
    {
        // Only the first reason is kept, with the byte offset where reading had got to.
        if (error.empty())
            error = std::string(why) + " at offset " + std::to_string(p_);
        return false;
    }
    void ws()
    {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r'))
            ++p_;
    }
    bool literal(const char *word)
    {
        size_t n = std::char_traits<char>::length(word);
        // compare stops at the end of the text, so a cut-off "tru" is unequal rather than read
        // past the end. What follows the word is left to the caller: "truex" fails there on the x.
        if (t_.compare(p_, n, word) != 0)
            return fail("bad literal");
        p_ += n;
        return true;
    }
    bool value(Value &v, int depth)
    {
        // Bounds the recursion, and so the stack that hostile or broken input can use. The
        // outermost value has depth 0 and each array or object adds 1, so a value inside 200
        // containers is still read and one inside 201 is refused.
        if (depth > 200)
            return fail("nesting too deep");
        if (p_ >= t_.size())
            return fail("unexpected end");
        const char c = t_[p_];
        if (c == '{')
            return object(v, depth);
        if (c == '[')
            return array(v, depth);
        if (c == '"') {
            v.type = Value::Type::String;
            return string(v.string);
        }
        if (c == 't') {
            v.type = Value::Type::Bool;
            v.boolean = true;
            return literal("true");
        }
        if (c == 'f') {
            v.type = Value::Type::Bool;
            v.boolean = false;
            return literal("false");
        }
        if (c == 'n') {
            v.type = Value::Type::Null;
            return literal("null");
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return number(v);
        return fail("unexpected character");
    }
    bool object(Value &v, int depth)
    {
        v.type = Value::Type::Object;
        ++p_;
        ws();
        // The empty object is handled before the loop, because the loop insists on a key. That is
        // also why "{"a":1,}" is refused: after a comma a key must follow.
        if (p_ < t_.size() && t_[p_] == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            ws();
            if (p_ >= t_.size() || t_[p_] != '"')
                return fail("expected key");
            std::string key;
            if (!string(key))
                return false;
            ws();
            if (p_ >= t_.size() || t_[p_] != ':')
                return fail("expected ':'");
            ++p_;
            ws();
            Value member;
            // The member is read into a local and appended only once complete, so a failed member
            // never enters the object.
            if (!value(member, depth + 1))
                return false;
            v.object.emplace_back(std::move(key), std::move(member));
            ws();
            if (p_ < t_.size() && t_[p_] == ',') {
                ++p_;
                continue;
            }
            if (p_ < t_.size() && t_[p_] == '}') {
                ++p_;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }
    bool array(Value &v, int depth)
    {
        v.type = Value::Type::Array;
        ++p_;
        ws();
        // As with objects, only an empty array may close here. In "[1,]" the ']' after the comma
        // reaches value, which refuses it as an unexpected character.
        if (p_ < t_.size() && t_[p_] == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            ws();
            Value item;
            if (!value(item, depth + 1))
                return false;
            v.array.push_back(std::move(item));
            ws();
            if (p_ < t_.size() && t_[p_] == ',') {
                ++p_;
                continue;
            }
            if (p_ < t_.size() && t_[p_] == ']') {
                ++p_;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }
    bool number(Value &v)
    {
        const size_t start = p_;
        if (t_[p_] == '-')
            ++p_;
        if (p_ >= t_.size())
            return fail("bad number");
        // A leading zero stands alone: in "01" the number ends after the 0, and the caller then
        // fails on the 1.
        if (t_[p_] == '0')
            ++p_;
        else if (t_[p_] >= '1' && t_[p_] <= '9') {
            while (p_ < t_.size() && isdigit(t_[p_]))
                ++p_;
        } else
            return fail("bad number");
        if (p_ < t_.size() && t_[p_] == '.') {
            ++p_;
            if (p_ >= t_.size() || !isdigit(t_[p_]))
                return fail("bad fraction");
            while (p_ < t_.size() && isdigit(t_[p_]))
                ++p_;
        }
        if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
            ++p_;
            if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-'))
                ++p_;
            if (p_ >= t_.size() || !isdigit(t_[p_]))
                return fail("bad exponent");
            while (p_ < t_.size() && isdigit(t_[p_]))
                ++p_;
        }
        v.type = Value::Type::Number;
        // The grammar above decides where the number ends, and strtod gets just that piece, so it
        // cannot accept forms of its own such as "0x10" or "inf".
        v.number = std::strtod(t_.substr(start, p_ - start).c_str(), nullptr);
        return true;
    }
    // Takes a plain char of any value, where the C library's isdigit is undefined for negative
    // ones such as UTF-8 bytes.
    static bool isdigit(char c) { return c >= '0' && c <= '9'; }
    bool hex4(unsigned &out)
    {
        if (p_ + 4 > t_.size())
            return fail("short \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = t_[p_++];
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= c - '0';
            else if (c >= 'a' && c <= 'f')
                out |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                out |= c - 'A' + 10;
            else
                return fail("bad \\u escape");
        }
        return true;
    }
    // Appends one code point as UTF-8 in one to four bytes. U+20AC takes the three-byte branch:
    // 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C, giving E2 82 AC. Surrogates must be dealt with by the
    // caller.
    static void put(std::string &s, unsigned cp)
    {
        if (cp < 0x80)
            s.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    // Expects the position on the opening quote and appends to out without clearing it, so callers
    // pass an empty string. Bytes from 0x80 up are copied as they are; raw control characters
    // below 0x20 must be escaped in the input.
    bool string(std::string &out)
    {
        ++p_; // opening quote
        for (;;) {
            if (p_ >= t_.size())
                return fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(t_[p_++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return fail("control character in string");
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                continue;
            }
            if (p_ >= t_.size())
                return fail("unterminated escape");
            const char e = t_[p_++];
            switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                unsigned cp = 0;
                if (!hex4(cp))
                    return false;
                if (cp >= 0xD800 && cp <= 0xDBFF && p_ + 6 <= t_.size() && t_[p_] == '\\'
                    && t_[p_ + 1] == 'u') {
                    const size_t save = p_;
                    p_ += 2;
                    unsigned lo = 0;
                    if (!hex4(lo))
                        return false;
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
                    if (lo >= 0xDC00 && lo <= 0xDFFF)
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    else {
                        p_ = save;
                        cp = 0xFFFD;
                    }
                } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                    // A lone surrogate has no valid UTF-8 form, so it is replaced instead of
                    // failing the whole text.
                    cp = 0xFFFD;
                }
                put(out, cp);
                break;
            }
            default: return fail("bad escape");
            }
        }
    }
};

} // namespace

bool Parse(const std::string &text, Value &out, std::string *error)
{
    Parser p(text);
    // Clears what an earlier use left, since the parser appends to the strings, arrays and objects
    // in out. After a failure out may hold the part read so far, so use it only when true is
    // returned.
    out = Value();
    const bool ok = p.document(out);
    if (!ok && error)
        *error = p.error;
    return ok;
}

} // namespace practice_forum::json
