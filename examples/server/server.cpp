// A small HTTP/1.1 server for a web site embedded by vorlen. The build embeds
// the directory site/ (see CMakeLists.txt); every request path is looked up
// in the generated index ko_res::site::all by the path below site/, so the
// URL /css/site.css serves the record of site/css/site.css. Nothing is read
// from the file system: a path that names no record, ".." included, is 404.
//
// Text files are embedded with precompressed siblings (site/css/site.css.br
// and .gz); the kit's ko_res_negotiate_top picks the one the request's
// Accept-Encoding asks for, and the answer says Content-Encoding with the
// media type and date of the file itself. Nothing is compressed at run time.
//
//   vorlen_example_server [--host ADDRESS] [--port N] [--port-file FILE] [--lifetime SECONDS]
//
// --port 0 takes any free port; --port-file writes the port taken once the
// server listens; --lifetime stops the server after that many seconds. Every
// request is logged as method, path and status, and the Content-Encoding
// when the answer has one ("GET /js/app.js 200 br").
#include "pch.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

// The request path (UTF-8 after percent-decoding) as the Latin-1 bytes a
// record holds. Characters above U+00FF cannot name a record; bytes that do
// not form UTF-8 are taken as Latin-1 already.
std::optional<std::string> to_latin1(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == 0) return std::nullopt;
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        unsigned char next = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
        bool continuation = (next & 0xC0) == 0x80;
        if ((c == 0xC2 || c == 0xC3) && continuation) {
            out += static_cast<char>(((c & 0x1F) << 6) | (next & 0x3F));
            ++i;
        } else if (c >= 0xC4 && c <= 0xF4 && continuation) {
            return std::nullopt; // a character above U+00FF
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The record path a request path asks for: no leading slash, and
// index.html for a directory.
std::optional<std::string> resource_path(const std::string& request_path) {
    std::optional<std::string> path = to_latin1(request_path);
    if (!path) return std::nullopt;
    if (!path->empty() && path->front() == '/') path->erase(0, 1);
    if (path->empty() || path->back() == '/') *path += "index.html";
    return path;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return s;
}

std::string trimmed(const std::string& s) {
    size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    size_t end = s.find_last_not_of(" \t");
    return s.substr(begin, end - begin + 1);
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Seconds since 1970 of an HTTP date, "Sun, 06 Nov 1994 08:49:37 GMT", in
// any case, with the day and the hour of one or two digits (the records
// write two, as RFC 9110 asks; some clients send one). Other forms give
// nothing.
std::optional<long long> parse_http_date(const std::string& text) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    char weekday[4] = {}, month[4] = {}, zone[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, end = 0;
    std::string s = lower(trimmed(text));
    if (std::sscanf(s.c_str(), "%3[a-z], %2d %3[a-z] %4d %2d:%2d:%2d %3[a-z]%n", weekday, &day,
                    month, &year, &hour, &minute, &second, zone, &end) != 8 ||
        static_cast<size_t>(end) != s.size() || std::strcmp(zone, "gmt") != 0)
        return std::nullopt;
    unsigned m = 0;
    while (m < 12 && std::strcmp(month, months[m]) != 0)
        ++m;
    if (m == 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || hour < 0 ||
        minute < 0 || second < 0)
        return std::nullopt;
    return days_from_civil(year, m + 1, static_cast<unsigned>(day)) * 86400 + hour * 3600 +
           minute * 60 + second;
}

// If-Modified-Since matches when it holds the record's date (in any case)
// or a later one.
bool not_modified(const httplib::Request& req, const ko_resource& r) {
    if (!req.has_header("If-Modified-Since")) return false;
    std::string since = lower(trimmed(req.get_header_value("If-Modified-Since")));
    if (since == r.date_lower) return true;
    std::optional<long long> asked = parse_http_date(since);
    std::optional<long long> modified = parse_http_date(r.date);
    return asked && modified && *modified <= *asked;
}

// The request's Accept-Encoding value, its field lines joined with commas as
// one list; null when it has none.
std::optional<std::string> accept_encoding(const httplib::Request& req) {
    size_t lines = req.get_header_value_count("Accept-Encoding");
    if (lines == 0) return std::nullopt;
    std::string value;
    for (size_t i = 0; i < lines; ++i)
        value += (i ? ", " : "") + req.get_header_value("Accept-Encoding", i);
    return value;
}

bool is_text(const std::string& media_type) {
    return media_type.rfind("text/", 0) == 0 || media_type == "application/javascript" ||
           media_type == "application/json" ||
           (media_type.size() > 4 && media_type.compare(media_type.size() - 4, 4, "+xml") == 0);
}

// The media type of the record's content type; text that starts with a byte
// order mark also names its charset.
std::string content_type(const ko_resource& r) {
    std::string type = ko_res_media_type(r);
    const char* charset = ko_res_charset(r);
    if (charset && is_text(type)) type += std::string("; charset=") + charset;
    return type;
}

std::string printable(const std::string& s) {
    std::string out;
    for (char c : s)
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out;
}

struct options {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string port_file;
    int lifetime = 0; // seconds; 0 runs until stopped
};

bool parse_options(int argc, char** argv, options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        std::string value = argv[++i];
        try {
            if (arg == "--host")
                o.host = value;
            else if (arg == "--port")
                o.port = std::stoi(value);
            else if (arg == "--port-file")
                o.port_file = value;
            else if (arg == "--lifetime")
                o.lifetime = std::stoi(value);
            else
                return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    return o.port >= 0 && o.port <= 65535 && o.lifetime >= 0;
}

bool write_port_file(const std::string& name, int port) {
    std::string partial = name + ".partial";
    FILE* f = std::fopen(partial.c_str(), "w");
    if (!f) return false;
    bool ok = std::fprintf(f, "%d\n", port) > 0;
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(partial.c_str(), name.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    options o;
    if (!parse_options(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s [--host ADDRESS] [--port N] [--port-file FILE] "
                     "[--lifetime SECONDS]\n",
                     argv[0]);
        return 2;
    }

    // The index of site/ sorted by path, for ko_res_negotiate_top: every path
    // in it begins with site/, so it is in the order of path_top_a as well.
    ko_res::sort_all();

    httplib::Server server;
    server.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
        std::optional<std::string> path = resource_path(req.path);
        std::optional<std::string> accepted = accept_encoding(req);
        ko_res_choice choice = {};
        if (path)
            choice = ko_res_negotiate_top(ko_res::site::all, ko_res::site::all_length,
                                          path->c_str(), accepted ? accepted->c_str() : nullptr);
        const ko_resource* r = choice.original;
        if (!r || r->content_type == HTTP_CONTENT_TYPE_ACCESS_BLOCKED) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        // Every answer for a path with siblings, 304 included, says that it
        // depends on Accept-Encoding, so that caches keep one per coding.
        if (choice.vary) res.set_header("Vary", "Accept-Encoding");
        res.set_header("Last-Modified", r->date);
        const ko_resource* sent = choice.send;
        if (not_modified(req, *r)) {
            // No body; a length, when sent, must be that of the full answer.
            res.status = 304;
            res.set_header("Content-Length", std::to_string(sent->size));
            return;
        }
        if (choice.content_encoding) res.set_header("Content-Encoding", choice.content_encoding);
        // cpp-httplib answers Range requests (over the bytes sent) and says so
        // to HEAD by itself; GET says so too, so both carry the same headers.
        res.set_header("Accept-Ranges", "bytes");
        // The bytes go out as they are embedded: given by a provider of known
        // length, which cpp-httplib neither copies nor compresses again. It
        // sends no length for an empty provider, so an empty file is empty
        // content instead.
        if (sent->size == 0) {
            res.set_content("", 0, content_type(*r));
            return;
        }
        res.set_content_provider(sent->size, content_type(*r),
                                 [sent](size_t offset, size_t length, httplib::DataSink& sink) {
                                     return sink.write(sent->data + offset, length);
                                 });
    });
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::string coding = res.get_header_value("Content-Encoding");
        std::printf("%s %s %d%s%s\n", req.method.c_str(), printable(req.path).c_str(), res.status,
                    coding.empty() ? "" : " ", printable(coding).c_str());
        std::fflush(stdout);
    });

    int port = o.port;
    if (port == 0)
        port = server.bind_to_any_port(o.host);
    else if (!server.bind_to_port(o.host, port))
        port = -1;
    if (port < 0) {
        std::fprintf(stderr, "cannot listen on %s port %d\n", o.host.c_str(), o.port);
        return 1;
    }
    if (!o.port_file.empty() && !write_port_file(o.port_file, port)) {
        std::fprintf(stderr, "cannot write %s\n", o.port_file.c_str());
        return 1;
    }
    std::printf("serving %zu files on http://%s:%d/\n", ko_res::site::all_length, o.host.c_str(),
                port);
    std::fflush(stdout);

    std::mutex mutex;
    std::condition_variable stopped;
    bool done = false;
    std::thread watchdog;
    if (o.lifetime > 0) {
        watchdog = std::thread([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (stopped.wait_for(lock, std::chrono::seconds(o.lifetime), [&] { return done; }))
                return;
            // stop() only takes effect once the server runs: wait for that, or
            // for the server to have ended by itself.
            while (!server.is_running())
                if (stopped.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; }))
                    return;
            lock.unlock();
            std::printf("lifetime of %d s over, stopping\n", o.lifetime);
            std::fflush(stdout);
            server.stop();
        });
    }
    bool ok = server.listen_after_bind();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    stopped.notify_all();
    if (watchdog.joinable()) watchdog.join();
    return ok ? 0 : 1;
}
