#include "tools/convert/filter.h"

#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace koravel::convert {
namespace {

// Blocks small enough that input, UTF-16 and output stay in the processor cache.
constexpr size_t kFlushAt = 1 << 16;
constexpr size_t kReadSize = 1 << 16;

// Byte offset of the first ill-formed sequence in `bytes`.
size_t firstInvalidByte(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(data, i, length, c);
        if (c < 0) return static_cast<size_t>(start);
    }
    return bytes.size();
}

// memchr is vectorised; a plain count loop is several times slower here.
size_t countLineFeeds(std::string_view bytes) {
    size_t count = 0;
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (const void* found = std::memchr(at, '\n', static_cast<size_t>(end - at))) {
        ++count;
        at = static_cast<const char*>(found) + 1;
    }
    return count;
}

// Runs the transform and buffers its output, keeping the buffer between calls.
class Converter {
  public:
    Converter(std::FILE* output, std::FILE* errors, const Utf8Transform& transform)
        : output_(output), errors_(errors), transform_(transform) {}

    // One line without its line feed; `what` and `number` name it in messages
    // ("line 3", "argument 2").
    void line(std::string_view bytes, bool lineFeed, const char* what, size_t number) {
        if (!transform_(bytes, out_)) {
            std::fprintf(errors_,
                         "koravel-convert: %s %zu, byte offset %zu: invalid UTF-8; "
                         "the line is not written\n",
                         what, number, firstInvalidByte(bytes));
            failed_ = true;
            return;
        }
        if (lineFeed) out_.push_back('\n');
        flushIfFull();
    }

    // Whole lines, each ending in a line feed except perhaps the last, handed
    // to the transform at once; line by line if some line is not valid UTF-8.
    // Answers the number of lines.
    size_t block(std::string_view bytes, size_t firstLine) {
        if (transform_(bytes, out_)) {
            flushIfFull();
            return countLineFeeds(bytes) + (bytes.ends_with('\n') ? 0 : 1);
        }
        size_t number = firstLine;
        size_t start = 0;
        while (start < bytes.size()) {
            const size_t end = std::min(bytes.find('\n', start), bytes.size());
            line(bytes.substr(start, end - start), end < bytes.size(), "line", number++);
            start = end + 1;
        }
        return number - firstLine;
    }

    // Writes what is buffered; answers the exit status so far.
    int finish() {
        flush();
        if (std::fflush(output_) != 0 && !writeFailed_) reportWriteFailure();
        return failed_ || writeFailed_ ? 1 : 0;
    }

  private:
    void flushIfFull() {
        if (out_.size() >= kFlushAt) flush();
    }

    void flush() {
        if (!out_.empty() && !writeFailed_ &&
            std::fwrite(out_.data(), 1, out_.size(), output_) != out_.size()) {
            reportWriteFailure();
        }
        out_.clear();
    }

    void reportWriteFailure() {
        writeFailed_ = true;
        std::fprintf(errors_, "koravel-convert: cannot write the output: %s\n",
                     std::strerror(errno));
    }

    std::FILE* output_;
    std::FILE* errors_;
    const Utf8Transform& transform_;
    std::string out_;
    bool failed_ = false;
    bool writeFailed_ = false;
};

}  // namespace

int filterLines(std::FILE* input, std::FILE* output, std::FILE* errors,
                const Utf8Transform& transform, bool wholeBlocks) {
    Converter converter(output, errors, transform);
    std::string buffer(kReadSize, '\0');
    size_t filled = 0;
    size_t lineNumber = 1;
    for (;;) {
        if (filled == buffer.size()) buffer.resize(buffer.size() * 2);  // a very long line
        const size_t got = std::fread(buffer.data() + filled, 1, buffer.size() - filled, input);
        filled += got;
        const bool atEnd = got == 0;
        // Complete lines end at the last line feed; at the end of the input
        // the rest is a last line without one.
        const std::string_view text(buffer.data(), filled);
        const size_t lastFeed = text.rfind('\n');
        const size_t complete =
            atEnd ? filled : (lastFeed == std::string_view::npos ? 0 : lastFeed + 1);
        if (wholeBlocks) {
            if (complete > 0) lineNumber += converter.block(text.substr(0, complete), lineNumber);
        } else {
            size_t start = 0;
            while (start < complete) {
                const size_t end = std::min(text.find('\n', start), complete);
                converter.line(text.substr(start, end - start), end < complete, "line",
                               lineNumber++);
                start = end + 1;
            }
        }
        if (atEnd) break;
        std::memmove(buffer.data(), buffer.data() + complete, filled - complete);
        filled -= complete;
    }
    if (std::ferror(input)) {
        std::fprintf(errors, "koravel-convert: cannot read the input: %s\n", std::strerror(errno));
        converter.finish();
        return 1;
    }
    return converter.finish();
}

int transformTexts(const std::vector<std::string>& texts, std::FILE* output, std::FILE* errors,
                   const Utf8Transform& transform) {
    Converter converter(output, errors, transform);
    for (size_t i = 0; i < texts.size(); ++i)
        converter.line(texts[i], true, "argument", i + 1);
    return converter.finish();
}

Utf8Transform throughUtf16(LineTransform transform) {
    return [transform = std::move(transform), units = std::u16string(),
            converted = std::u16string()](std::string_view line, std::string& out) mutable {
        // Never more UTF-16 units than UTF-8 bytes.
        if (units.size() < line.size()) units.resize(line.size());
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        u_strFromUTF8(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                      &length, line.data(), static_cast<int32_t>(line.size()), &status);
        if (U_FAILURE(status)) return false;
        converted.clear();
        transform(std::u16string_view(units.data(), static_cast<size_t>(length)), converted);
        // At most three bytes per UTF-16 unit.
        const size_t base = out.size();
        out.resize(base + converted.size() * 3);
        int32_t written = 0;
        status = U_ZERO_ERROR;
        u_strToUTF8WithSub(out.data() + base, static_cast<int32_t>(out.size() - base), &written,
                           reinterpret_cast<const UChar*>(converted.data()),
                           static_cast<int32_t>(converted.size()), 0xFFFD, nullptr, &status);
        out.resize(base + static_cast<size_t>(written));
        return true;
    };
}

}  // namespace koravel::convert
