#pragma once

#include <curl/curl.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvatune {

/// Asks a Prometheus server (or anything that speaks its HTTP query API) over plain HTTP GET, one
/// question or several side by side. Only `http` and `https` URLs are taken; certificates are verified; every
/// request ends after its timeout (`kTimeoutSeconds` unless told otherwise); a body over `kMaxBodyBytes` is cut off and refused. The
/// bearer token, when one is set, goes into the request header and nowhere else: no message of
/// this class contains it.
///
/// Thread-safety: one thread at a time (the poller's thread, or the command that owns it).
class PrometheusClient {
public:
    static constexpr long kTimeoutSeconds = 2;
    static constexpr std::size_t kMaxBodyBytes = 16u << 20;

    struct Reply {
        std::string body;   ///< the response body when `error` is empty
        std::string error;  ///< empty on success, else one line naming the server
        bool tooMuch = false;  ///< the answer was oversized or too slow: a smaller question may do
    };

    /// `baseUrl` is the server's address, e.g. "http://127.0.0.1:9090" (a trailing slash is fine).
    explicit PrometheusClient(std::string baseUrl, std::string bearerToken = {}, long timeoutSeconds = kTimeoutSeconds);
    ~PrometheusClient();
    PrometheusClient(const PrometheusClient&) = delete;
    PrometheusClient& operator=(const PrometheusClient&) = delete;

    /// Whether `url` is an address this client takes; when not, `error` says why.
    static bool acceptsUrl(const std::string& url, std::string& error);
    /// Reads a token file: its first line, without surrounding white space. Nothing when the file
    /// cannot be read or holds no token; `error` then says so without quoting the file's content.
    static std::optional<std::string> readTokenFile(const std::string& path, std::string& error);

    /// GET `path` (e.g. "/api/v1/query") with the form-encoded `parameters`.
    Reply get(const std::string& path, const std::map<std::string, std::string>& parameters);
    /// GETs `path` once per entry of `requests`, all at once over parallel connections; the
    /// replies in the order of the requests. Returns when the last has ended.
    std::vector<Reply> getEach(const std::string& path, const std::vector<std::map<std::string, std::string>>& requests);
    /// `getEach` with one request per expression, as its `query`, each with the `shared`
    /// parameters (the evaluation time, or a range and step).
    std::vector<Reply> queryEach(const std::string& path, const std::vector<std::string>& expressions,
                                 const std::map<std::string, std::string>& shared);

    const std::string& server() const { return server_; }

private:
    struct Transfer;
    static std::string encode(const std::map<std::string, std::string>& parameters);
    void configure(Transfer& transfer, curl_slist* headers) const;
    void finish(Reply& reply, CURLcode code, long status, bool oversized) const;
    std::string describeFailure(CURLcode code, long status, bool oversized) const;

    CURLM* multi_ = nullptr;  // keeps the connections between requests
    std::string server_;
    std::string authorization_;
    long timeoutSeconds_;
};

}  // namespace corvatune
