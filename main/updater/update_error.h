#pragma once

#include <stdexcept>
#include <string>

namespace koravel {

// The updater's own failure. Shown to a person by its case name ("invalid",
// "commandFailed"), which is what what() returns.
class UpdateError : public std::runtime_error {
  public:
    enum class Code { invalid = 0, commandFailed = 1 };

    explicit UpdateError(Code code);

    Code code() const { return code_; }
    static UpdateError invalid() { return UpdateError(Code::invalid); }
    static UpdateError commandFailed() { return UpdateError(Code::commandFailed); }

  private:
    Code code_;
};

// A document that is not the JSON shape the updater expects (malformed text, a
// missing key, a value of the wrong type, text that is not base64). The
// description names the fault, as a JSON decoder reports it.
class UpdateDecodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Key material the signature library cannot use (a public key that is not 32
// bytes long).
class UpdateCryptoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A network read that failed below HTTP (no connection, timeout, TLS). The
// description is the transport's own.
class UpdateTransportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace koravel
