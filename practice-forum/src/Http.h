#pragma once

// Small pieces shared by the forum's routes and the test API: reading a request (cookies, the forum
// name as browsers encode it) and writing an answer.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace practice_forum {

// Decodes %XX escapes (a bad escape stays as it is); with plusIsSpace, '+' becomes a space.
std::string PercentDecode(const std::string &s, bool plusIsSpace);
// The values of every "sid" cookie the request carries, in order.
std::vector<std::string> SidCookies(const httplib::Request &req);
// The ways the request's "kw" may be meant: the parsed parameter, and pieces of the raw query
// decoded in each way a browser may have encoded them.
std::vector<std::string> ForumNameCandidates(const httplib::Request &req);
bool Truthy(const std::string &v);

// A JSON document; invalid UTF-8 (never expected: titles are sanitised) becomes U+FFFD.
std::string Dump(const nlohmann::json &j);
void SendJson(httplib::Response &res, int status, const nlohmann::json &body);
nlohmann::json Failure(const std::string &error);
void SendHtml(httplib::Response &res, int status, const std::string &body);

} // namespace practice_forum
