#include "BatchProtocol.h"

#include <istream>
#include <optional>
#include <ostream>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "OrsolinCore/LinkConverter.h"

namespace orsolin::link {

namespace {

using nlohmann::json;

// A request that cannot be answered; its text becomes the "error" of the answer.
struct RequestError {
    std::string reason;
};

json optionalResult(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

const json& field(const json& request, const char* name) {
    auto found = request.find(name);
    if (found == request.end()) throw RequestError{std::string("missing field \"") + name + "\""};
    return *found;
}

std::string stringField(const json& request, const char* name) {
    const json& value = field(request, name);
    if (!value.is_string()) throw RequestError{std::string("field \"") + name + "\" must be a string"};
    return value.get<std::string>();
}

// An optional string field: absent gives the default; present, it must be a string.
std::string stringField(const json& request, const char* name, std::string_view fallback) {
    if (!request.contains(name)) return std::string(fallback);
    return stringField(request, name);
}

json result(const json& request) {
    const json& op = field(request, "op");
    if (!op.is_string()) throw RequestError{"field \"op\" must be a string"};
    const std::string name = op.get<std::string>();

    if (name == "convert") {
        const LinkConverter converter{stringField(request, "language", "X"), stringField(request, "bible", "nwtsty")};
        return optionalResult(converter.convert(stringField(request, "link")));
    }
    if (name == "scriptures") {
        json found = json::array();
        for (const auto& reference :
             LinkConverter::scriptures(stringField(request, "text"), stringField(request, "wtlocale"))) {
            found.push_back(
                {{"location", reference.range.location}, {"length", reference.range.length}, {"link", reference.link}});
        }
        return found;
    }
    if (name == "marginal") {
        return optionalResult(
            LinkConverter::marginalReference(stringField(request, "text"), stringField(request, "wtlocale")));
    }
    if (name == "textURL") return optionalResult(LinkConverter::textURL(stringField(request, "text")));
    if (name == "pastedLink") return optionalResult(LinkConverter::pastedLink(stringField(request, "text")));
    if (name == "wtlocale") {
        const json& tag = field(request, "tag");
        if (!tag.is_string() && !tag.is_null()) throw RequestError{"field \"tag\" must be a string or null"};
        return optionalResult(LinkConverter::wtlocaleForLanguage(
            tag.is_null() ? std::nullopt : std::optional<std::string>(tag.get<std::string>())));
    }
    if (name == "isAppLink") return LinkConverter::isAppLink(stringField(request, "link"));
    throw RequestError{"unknown op \"" + name + "\""};
}

// nlohmann's messages begin with an identifier in brackets that tells the
// reader nothing.
std::string withoutExceptionId(const std::string& message) {
    const auto end = message.find("] ");
    return message.starts_with("[json.exception.") && end != std::string::npos ? message.substr(end + 2) : message;
}

json answerJSON(const std::string& requestLine) {
    if (requestLine.find_first_not_of(" \t\r\n") == std::string::npos) return {{"error", "empty line"}};
    json request;
    try {
        request = json::parse(requestLine);
    } catch (const json::parse_error& e) {
        return {{"error", "invalid JSON: " + withoutExceptionId(e.what())}};
    }
    if (!request.is_object()) return {{"error", "request is not a JSON object"}};
    try {
        return {{"result", result(request)}};
    } catch (const RequestError& e) {
        return {{"error", e.reason}};
    }
}

}  // namespace

std::string answer(const std::string& requestLine) {
    try {
        // Answers hold valid UTF-8 only; replacing is a safeguard, never a
        // reason to drop an answer.
        return answerJSON(requestLine).dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const std::exception& e) {
        return json{{"error", std::string("internal error: ") + e.what()}}.dump(-1, ' ', false,
                                                                                 json::error_handler_t::replace);
    }
}

void runBatch(std::istream& in, std::ostream& out) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out << answer(line) << '\n' << std::flush;
    }
}

}  // namespace orsolin::link
