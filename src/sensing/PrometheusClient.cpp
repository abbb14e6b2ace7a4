#include "sensing/PrometheusClient.h"

#include <fstream>

namespace corvatune {
namespace {

struct Sink {
    std::string* body;
    bool oversized = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto& sink = *static_cast<Sink*>(user);
    const std::size_t bytes = size * count;
    if (sink.body->size() + bytes > PrometheusClient::kMaxBodyBytes) {
        sink.oversized = true;
        return 0;  // makes curl stop with a write error
    }
    sink.body->append(data, bytes);
    return bytes;
}

// libcurl's process-wide set-up, done once before the first handle.
void initialiseCurlOnce() {
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

}  // namespace

PrometheusClient::PrometheusClient(std::string baseUrl, std::string bearerToken, long timeoutSeconds)
    : server_(std::move(baseUrl)), timeoutSeconds_(timeoutSeconds) {
    while (!server_.empty() && server_.back() == '/') server_.pop_back();
    if (!bearerToken.empty()) authorization_ = "Authorization: Bearer " + bearerToken;
    initialiseCurlOnce();
    curl_ = curl_easy_init();
}

PrometheusClient::~PrometheusClient() {
    if (curl_ != nullptr) curl_easy_cleanup(curl_);
}

bool PrometheusClient::acceptsUrl(const std::string& url, std::string& error) {
    const bool http = url.starts_with("http://") || url.starts_with("https://");
    const std::size_t hostStart = url.find("//") + 2;
    if (!http || hostStart >= url.size() || url[hostStart] == '/') {
        error = "the Prometheus server must be an http:// or https:// address, not '" + url + "'";
        return false;
    }
    return true;
}

std::optional<std::string> PrometheusClient::readTokenFile(const std::string& path, std::string& error) {
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) {
        error = "cannot read the token file " + path;
        return std::nullopt;
    }
    const auto first = line.find_first_not_of(" \t\r");
    const auto last = line.find_last_not_of(" \t\r");
    if (first == std::string::npos) {
        error = "the token file " + path + " holds no token";
        return std::nullopt;
    }
    return line.substr(first, last - first + 1);
}

std::string PrometheusClient::encode(const std::map<std::string, std::string>& parameters) {
    std::string query;
    for (const auto& [name, value] : parameters) {
        char* escaped = curl_easy_escape(curl_, value.c_str(), static_cast<int>(value.size()));
        query += (query.empty() ? "?" : "&") + name + "=" + (escaped != nullptr ? escaped : "");
        curl_free(escaped);
    }
    return query;
}

PrometheusClient::Reply PrometheusClient::get(const std::string& path,
                                              const std::map<std::string, std::string>& parameters) {
    Reply reply;
    if (curl_ == nullptr) {
        reply.error = "cannot reach the Prometheus server at " + server_ + ": no HTTP client";
        return reply;
    }
    const std::string url = server_ + path + encode(parameters);
    Sink sink{&reply.body};
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, timeoutSeconds_);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &sink);
    curl_slist* headers = nullptr;
    if (!authorization_.empty()) headers = curl_slist_append(headers, authorization_.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    const CURLcode code = curl_easy_perform(curl_);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    // Prometheus answers a bad query with 400 or 422 and a JSON body that says why: that body is
    // read as a query error by the parser.
    const bool queryError = code == CURLE_OK && (status == 400 || status == 422);
    if (code != CURLE_OK || (status != 200 && !queryError)) {
        reply.error = describeFailure(code, status, sink.oversized);
        reply.tooMuch = sink.oversized || code == CURLE_OPERATION_TIMEDOUT;
        reply.body.clear();
    }
    return reply;
}

std::string PrometheusClient::describeFailure(CURLcode code, long status, bool oversized) const {
    const std::string at = " from the Prometheus server at " + server_;
    if (oversized) return "the answer" + at + " is larger than 16 MiB";
    if (code == CURLE_OPERATION_TIMEDOUT) return "no answer" + at + " within " + std::to_string(timeoutSeconds_) + " s";
    if (code != CURLE_OK) return "cannot reach the Prometheus server at " + server_ + ": " + curl_easy_strerror(code);
    return "HTTP error " + std::to_string(status) + at;
}

}  // namespace corvatune
