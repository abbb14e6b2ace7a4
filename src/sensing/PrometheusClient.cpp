/*
 * Turns a path and parameter maps into HTTP GETs and hands back one reply per request, in request
 * order. The public calls all end in getEach, which gives each request an easy handle set up by
 * configure, drives them together on the shared multi handle, then lets finish turn each curl code
 * and HTTP status into either a kept body or an error line. Bodies arrive through the collect
 * callback, which enforces the size limit while data is still coming in. The multi handle lives as
 * long as the client, so later requests can reuse open connections.
 */
#include "sensing/PrometheusClient.h"

#include <fstream>

namespace corvatune {
namespace {

// Where one transfer's bytes go. The flag is needed because curl reports a refused chunk as a
// plain write error, which would not tell that size was the cause.
struct Sink {
    std::string* body = nullptr;
    bool oversized = false;
};

// Curl's write callback, called once per received chunk. The size is tested before appending, so
// the body never grows past the limit; a body of exactly the limit still passes.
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
    // A function-local static is initialised once even when several threads construct clients
    // together.
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

}  // namespace

PrometheusClient::PrometheusClient(std::string baseUrl, std::string bearerToken, long timeoutSeconds)
    : server_(std::move(baseUrl)), timeoutSeconds_(timeoutSeconds) {
    while (!server_.empty() && server_.back() == '/') server_.pop_back();
    if (!bearerToken.empty()) authorization_ = "Authorization: Bearer " + bearerToken;
    initialiseCurlOnce();
    multi_ = curl_multi_init();
}

// Every easy handle has been removed and cleaned up by the end of getEach, so only the multi
// handle and its cached connections are left to release.
PrometheusClient::~PrometheusClient() {
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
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
    // An empty file fails here too, since getline finds no line; a blank first line gets past this
    // and is reported below as holding no token.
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
    // The carriage return of a CRLF file is trimmed as well: for "  abc \r" first is 2 and last is
    // 4, so three characters are kept.
    return line.substr(first, last - first + 1);
}

std::string PrometheusClient::encode(const std::map<std::string, std::string>& parameters) {
    std::string query;
    for (const auto& [name, value] : parameters) {
        char* escaped = curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size()));
        // Only values are escaped, so names must already be fit for a URL. The first pair is led
        // by "?" and later ones by "&"; no parameters give an empty string.
        query += (query.empty() ? "?" : "&") + name + "=" + (escaped != nullptr ? escaped : "");
        curl_free(escaped);
    }
    return query;
}

PrometheusClient::Reply PrometheusClient::get(const std::string& path,
                                              const std::map<std::string, std::string>& parameters) {
    // getEach returns one reply per request, so front() always exists here.
    return std::move(getEach(path, {parameters}).front());
}

std::vector<PrometheusClient::Reply> PrometheusClient::queryEach(const std::string& path,
                                                                 const std::vector<std::string>& expressions,
                                                                 const std::map<std::string, std::string>& shared) {
    std::vector<std::map<std::string, std::string>> requests(expressions.size(), shared);
    // Set after the shared parameters are copied, so a "query" among them is replaced.
    for (std::size_t i = 0; i < expressions.size(); ++i) requests[i]["query"] = expressions[i];
    return getEach(path, requests);
}

// One request's state while in flight. The code starts as a failure, so a request that never got a
// handle or never completed is not taken for a success.
struct PrometheusClient::Transfer {
    CURL* easy = nullptr;
    std::string url;
    Sink sink;
    CURLcode code = CURLE_FAILED_INIT;
};

void PrometheusClient::configure(Transfer& transfer, curl_slist* headers) const {
    CURL* easy = transfer.easy;
    curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed: its 3xx status reaches finish and becomes an HTTP error.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, timeoutSeconds_);
    // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer.sink);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
}

std::vector<PrometheusClient::Reply> PrometheusClient::getEach(
    const std::string& path, const std::vector<std::map<std::string, std::string>>& requests) {
    std::vector<Reply> replies(requests.size());
    // Both vectors get their full size up front and must not grow: curl holds pointers to the
    // transfers and their sinks, and each sink points into its reply.
    std::vector<Transfer> transfers(requests.size());
    curl_slist* headers = authorization_.empty() ? nullptr : curl_slist_append(nullptr, authorization_.c_str());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        transfers[i].url = server_ + path + encode(requests[i]);
        transfers[i].sink.body = &replies[i].body;
        transfers[i].easy = multi_ != nullptr ? curl_easy_init() : nullptr;
        if (transfers[i].easy == nullptr) continue;
        configure(transfers[i], headers);
        curl_multi_add_handle(multi_, transfers[i].easy);
    }
    // Every request is in flight at once: the server answers them side by side. Each ends by its
    // own timeout, so the loop ends too.
    for (int running = 1; running > 0 && multi_ != nullptr;) {
        if (curl_multi_perform(multi_, &running) != CURLM_OK) break;
        // Sleeps until a socket is ready or a curl timer is due, for at most 1000 ms; without it
        // the loop would spin.
        if (running > 0) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    // Results are collected before any handle is removed, because removal invalidates its
    // messages. The private pointer leads from the easy handle back to its transfer.
    while (CURLMsg* message = multi_ != nullptr ? curl_multi_info_read(multi_, &left) : nullptr) {
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (message->msg == CURLMSG_DONE && transfer != nullptr) transfer->code = message->data.result;
    }
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        long status = 0;
        if (transfers[i].easy != nullptr) {
            curl_easy_getinfo(transfers[i].easy, CURLINFO_RESPONSE_CODE, &status);
            curl_multi_remove_handle(multi_, transfers[i].easy);
            curl_easy_cleanup(transfers[i].easy);
        }
        finish(replies[i], transfers[i].code, status, transfers[i].sink.oversized);
    }
    // The list is shared by all the requests and curl does not copy it, so it is freed after the
    // last handle is gone.
    curl_slist_free_all(headers);
    return replies;
}

void PrometheusClient::finish(Reply& reply, CURLcode code, long status, bool oversized) const {
    // Prometheus answers a bad query with 400 or 422 and a JSON body that says why: that body is
    // read as a query error by the parser.
    const bool queryError = code == CURLE_OK && (status == 400 || status == 422);
    if (code != CURLE_OK || (status != 200 && !queryError)) {
        reply.error = code == CURLE_FAILED_INIT ? "cannot reach the Prometheus server at " + server_ + ": no HTTP client"
                                                : describeFailure(code, status, oversized);
        // Tells the caller that a narrower question might succeed, unlike a refused connection or
        // an HTTP error.
        reply.tooMuch = oversized || code == CURLE_OPERATION_TIMEDOUT;
        reply.body.clear();
    }
}

std::string PrometheusClient::describeFailure(CURLcode code, long status, bool oversized) const {
    const std::string at = " from the Prometheus server at " + server_;
    // Tested first, since an oversized answer also carries a curl write error that would hide the
    // reason.
    if (oversized) return "the answer" + at + " is larger than 16 MiB";
    if (code == CURLE_OPERATION_TIMEDOUT) return "no answer" + at + " within " + std::to_string(timeoutSeconds_) + " s";
    if (code != CURLE_OK) return "cannot reach the Prometheus server at " + server_ + ": " + curl_easy_strerror(code);
    return "HTTP error " + std::to_string(status) + at;
}

}  // namespace corvatune
