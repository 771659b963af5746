#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Hand-written JSON: an escaping writer and a small strict parser (enough for the test API's
// request bodies and for the tests to read /_test/state).
namespace practice_forum::json {

// The string as a JSON string literal, quotes included. Input is taken as UTF-8 and passed
// through; quote, backslash and control characters are escaped.
std::string Quote(const std::string &s);

struct Value
{
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Value> array;
    std::vector<std::pair<std::string, Value>> object;

    bool isNull() const { return type == Type::Null; }
    bool isBool() const { return type == Type::Bool; }
    bool isNumber() const { return type == Type::Number; }
    bool isString() const { return type == Type::String; }
    bool isArray() const { return type == Type::Array; }
    bool isObject() const { return type == Type::Object; }
    // Member by key (first one), or nullptr when absent or not an object.
    const Value *find(const std::string &key) const;
};

// Parses a complete JSON text (surrounding white space allowed). On failure returns false and
// puts a short reason into *error when given.
bool Parse(const std::string &text, Value &out, std::string *error = nullptr);

} // namespace practice_forum::json
