// Reading requests and writing answers, for the forum's routes and the test API.
#include "Http.h"

#include <httplib.h>

namespace practice_forum {

namespace {

constexpr const char *kHtml = "text/html; charset=utf-8";
constexpr const char *kJson = "application/json; charset=utf-8";

// Both cases of hex digit are accepted. -1 lets the caller tell a wrong character from the digit
// 0.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string PercentDecode(const std::string &s, bool plusIsSpace)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the string, so "%4" at the very end is copied as it is. lo
        // is looked up only when hi is a digit, so lo >= 0 alone proves a full escape: "%4a" gives
        // 4 * 16 + 10 = 74, 'J'.
        const int hi = s[i] == '%' && i + 2 < s.size() ? HexValue(s[i + 1]) : -1;
        const int lo = hi >= 0 ? HexValue(s[i + 2]) : -1;
        if (lo >= 0) {
            out.push_back(static_cast<char>(hi * 16 + lo));
            // Steps over the two digits; the loop's own ++i steps over the '%'.
            i += 2;
        } else if (plusIsSpace && s[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::vector<std::string> SidCookies(const httplib::Request &req)
{
    std::vector<std::string> tokens;
    // Without a Cookie header this is empty, so the loop never runs and no token is returned.
    const std::string cookies = req.get_header_value("Cookie");
    size_t pos = 0;
    while (pos < cookies.size()) {
        size_t end = cookies.find(';', pos);
        if (end == std::string::npos)
            end = cookies.size();
        std::string part = cookies.substr(pos, end - pos);
        while (!part.empty() && part.front() == ' ')
            part.erase(part.begin());
        // A prefix test: "sid=" must start the part, so a cookie named "xsid" is passed over. An
        // empty value is kept as an empty token.
        if (part.rfind("sid=", 0) == 0)
            tokens.push_back(part.substr(4));
        pos = end + 1;
    }
    return tokens;
}

std::vector<std::string> ForumNameCandidates(const httplib::Request &req)
{
    std::vector<std::string> candidates;
    if (req.has_param("kw"))
        candidates.push_back(req.get_param_value("kw"));
    // The raw query as the browser sent it: Chromium percent-encodes non-ASCII and spaces, but
    // may also send some characters raw, and never turns spaces into '+'. A name with '&' in it
    // arrives split, so also try everything after "kw=".
    const std::string &target = req.target;
    const size_t q = target.find('?');
    if (q == std::string::npos)
        return candidates;
    const std::string query = target.substr(q + 1);
    // The name must stand at the start of the query or right after '&', so "xkw=" is not taken for
    // it. at ends up just past the '='.
    size_t at = std::string::npos;
    if (query.rfind("kw=", 0) == 0)
        at = 3;
    else if (size_t k = query.find("&kw="); k != std::string::npos)
        at = k + 4;
    if (at == std::string::npos)
        return candidates;
    const std::string rest = query.substr(at);
    const size_t amp = rest.find('&');
    // First everything after "kw=", then only the part up to the next '&'. For "a%26b&pn=2" that
    // is the whole text, then "a%26b". Without an '&' both are the same and the candidates repeat.
    for (const std::string &raw : {rest, amp == std::string::npos ? rest : rest.substr(0, amp)}) {
        candidates.push_back(PercentDecode(raw, false));
        candidates.push_back(PercentDecode(raw, true));
        candidates.push_back(raw);
    }
    return candidates;
}

bool Truthy(const std::string &v)
{
    return v == "1" || v == "true" || v == "on" || v == "yes";
}

std::string Dump(const nlohmann::json &j)
{
    // -1 writes compact output and false leaves non-ASCII characters unescaped. The replace
    // handler matters because the default one throws on invalid UTF-8.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void SendJson(httplib::Response &res, int status, const nlohmann::json &body)
{
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(Dump(body), kJson);
}

nlohmann::json Failure(const std::string &error)
{
    // nlohmann::json makes an object of a braced list whose elements are all pairs starting with a
    // string.
    return {{"ok", false}, {"error", error}};
}

void SendHtml(httplib::Response &res, int status, const std::string &body)
{
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body, kHtml);
}

} // namespace practice_forum
