/*
 * Splits a stream into lines of bounded length and decodes them as one header followed by records.
 * readHeader comes first, then next until it returns end or error; both fill the same line buffer
 * and count lines for the error message. After an error reading should stop, because the rest of
 * an overlong line is still in the stream.
 */
#include "replay/TraceReader.h"

namespace corvatune {

// A last line without a newline still counts, and a final newline adds no empty line: "a\nb" and
// "a\nb\n" both give two lines. The count goes up for complete lines only, so callers add one
// themselves on tooLong.
TraceReader::Line TraceReader::readLine() {
    line_.clear();
    std::streambuf* buffer = in_.rdbuf();
    if (buffer == nullptr) return Line::end;
    bool sawAnything = false;
    while (true) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) break;
        sawAnything = true;
        if (c == '\n') break;
        // Tested after the newline check, so a line of exactly kMaxLineBytes is accepted.
        if (line_.size() == kMaxLineBytes) return Line::tooLong;
        line_ += static_cast<char>(c);
    }
    if (!sawAnything) return Line::end;
    ++lineNumber_;
    return Line::text;
}

bool TraceReader::fail(const std::string& message) {
    error_ = "line " + std::to_string(lineNumber_) + ": " + message;
    return false;
}

bool TraceReader::readHeader(TraceHeader& header) {
    const Line line = readLine();
    if (line == Line::end) {
        lineNumber_ = 1;
        return fail("the trace is empty");
    }
    if (line == Line::tooLong) {
        ++lineNumber_;
        return fail("line longer than " + std::to_string(kMaxLineBytes) + " bytes");
    }
    std::string problem;
    auto decoded = decodeTraceHeader(line_, problem);
    if (!decoded) return fail(problem);
    header = std::move(*decoded);
    return true;
}

TraceReader::Next TraceReader::next(TraceRecord& record) {
    const Line line = readLine();
    if (line == Line::end) return Next::end;
    if (line == Line::tooLong) {
        ++lineNumber_;
        fail("line longer than " + std::to_string(kMaxLineBytes) + " bytes");
        return Next::error;
    }
    if (line_.empty() || line_ == "\r") {
        fail("empty line");
        return Next::error;
    }
    std::string problem;
    auto decoded = decodeTraceRecord(line_, problem);
    if (!decoded) {
        fail(problem);
        return Next::error;
    }
    record = std::move(*decoded);
    return Next::record;
}

std::string TraceReader::check(std::istream& in) {
    TraceReader reader(in);
    TraceHeader header;
    if (!reader.readHeader(header)) return reader.error();
    TraceRecord record;
    while (true) {
        switch (reader.next(record)) {
            case Next::record:
                continue;
            case Next::end:
                return {};
            case Next::error:
                return reader.error();
        }
    }
}

}  // namespace corvatune
