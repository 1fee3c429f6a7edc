// The exception types of the engine. Messages are exact texts that scripts, logs and tests see.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv {

// Base of every engine exception.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

class InvalidOperationException : public Exception {
public:
    explicit InvalidOperationException(const std::string& message = "Operation is not valid due to the current state of the object.")
        : Exception(message) {}
};

// An argument error names the offending parameter; what() is "<message> (Parameter '<name>')" when a name is given.
class ArgumentException : public Exception {
public:
    explicit ArgumentException(const std::string& message = "Value does not fall within the expected range.",
                               std::string paramName = {})
        : Exception(Compose(message, paramName)), message_(message), paramName_(std::move(paramName)) {}

    const std::string& ParamName() const noexcept { return paramName_; }
    // The message without the parameter suffix.
    const std::string& Message() const noexcept { return message_; }

protected:
    static std::string Compose(const std::string& message, const std::string& paramName) {
        return paramName.empty() ? message : message + " (Parameter '" + paramName + "')";
    }

private:
    std::string message_;
    std::string paramName_;
};

class ArgumentNullException : public ArgumentException {
public:
    explicit ArgumentNullException(std::string paramName, const std::string& message = "Value cannot be null.")
        : ArgumentException(message, std::move(paramName)) {}
};

class ArgumentOutOfRangeException : public ArgumentException {
public:
    explicit ArgumentOutOfRangeException(std::string paramName = {},
                                         const std::string& message = "Specified argument was out of the range of valid values.")
        : ArgumentException(message, std::move(paramName)) {}
};

class IndexOutOfRangeException : public Exception {
public:
    explicit IndexOutOfRangeException(const std::string& message = "Index was outside the bounds of the array.")
        : Exception(message) {}
};

class KeyNotFoundException : public Exception {
public:
    explicit KeyNotFoundException(const std::string& message = "The given key was not present in the dictionary.")
        : Exception(message) {}
};

class FormatException : public Exception {
public:
    explicit FormatException(const std::string& message = "Input string was not in a correct format.") : Exception(message) {}
};

class NotImplementedException : public Exception {
public:
    explicit NotImplementedException(const std::string& message = "The method or operation is not implemented.")
        : Exception(message) {}
};

class NotSupportedException : public Exception {
public:
    explicit NotSupportedException(const std::string& message = "Specified method is not supported.") : Exception(message) {}
};

class FileNotFoundException : public Exception {
public:
    explicit FileNotFoundException(const std::string& message, std::string fileName = {})
        : Exception(message), fileName_(std::move(fileName)) {}
    const std::string& FileName() const noexcept { return fileName_; }

private:
    std::string fileName_;
};

// A file that exists but cannot be loaded as what it should be (an archive of no known format).
class FileLoadException : public Exception {
public:
    explicit FileLoadException(const std::string& message, std::string fileName = {})
        : Exception(message), fileName_(std::move(fileName)) {}
    const std::string& FileName() const noexcept { return fileName_; }

private:
    std::string fileName_;
};

class InvalidCastException : public Exception {
public:
    explicit InvalidCastException(const std::string& message = "Specified cast is not valid.") : Exception(message) {}
};

// A malformed game archive: "<format> : <detail>".
class ArchiveException : public Exception {
public:
    ArchiveException(std::string format, std::string detail)
        : Exception(format + " : " + detail), format_(std::move(format)), detail_(std::move(detail)) {}
    const std::string& Format() const noexcept { return format_; }
    const std::string& Detail() const noexcept { return detail_; }

private:
    std::string format_;
    std::string detail_;
};

class IOException : public Exception {
public:
    explicit IOException(const std::string& message) : Exception(message) {}
};

class EndOfStreamException : public IOException {
public:
    explicit EndOfStreamException(const std::string& message = "Unable to read beyond the end of the stream.")
        : IOException(message) {}
};

class OperationCanceledException : public Exception {
public:
    explicit OperationCanceledException(const std::string& message = "The operation was canceled.") : Exception(message) {}
};

// A stale or foreign handle given to a free list.
class InvalidHandleException : public Exception {
public:
    explicit InvalidHandleException(const std::string& message = "Attempt to use an invalid free list handle.")
        : Exception(message) {}
};

// An arithmetic result that does not fit its type (for example a duration that is not a number).
class OverflowException : public Exception {
public:
    explicit OverflowException(const std::string& message = "Arithmetic operation resulted in an overflow.")
        : Exception(message) {}
};

// A FreeType call that reported an error; the message is "FreeType error: " and FreeType's text for the code.
class FreeTypeException : public Exception {
public:
    explicit FreeTypeException(const std::string& message, int errorCode = 0) : Exception(message), errorCode_(errorCode) {}
    int ErrorCode() const noexcept { return errorCode_; }

private:
    int errorCode_;
};

// Several failures raised together; what() lists each inner message in parentheses.
class AggregateException : public Exception {
public:
    explicit AggregateException(std::vector<std::exception_ptr> inner)
        : Exception(Compose(inner)), inner_(std::move(inner)) {}
    const std::vector<std::exception_ptr>& InnerExceptions() const noexcept { return inner_; }

private:
    static std::string Compose(const std::vector<std::exception_ptr>& inner) {
        std::string message = "One or more errors occurred.";
        for (const auto& error : inner) {
            try {
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                message += std::string(" (") + e.what() + ")";
            } catch (...) {
                message += " (Unknown error.)";
            }
        }
        return message;
    }

    std::vector<std::exception_ptr> inner_;
};

// A failing FFmpeg call: its error code, with FFmpeg's own text for it as the message.
class FFmpegException : public Exception {
public:
    FFmpegException(int errorCode, const std::string& message) : Exception(message), errorCode_(errorCode) {}
    int ErrorCode() const noexcept { return errorCode_; }

private:
    int errorCode_;
};

} // namespace kv
