// koravel-release: the publisher's tool for signed updates.
//   koravel-release keygen <secret-key-file>          prints the public key
//   koravel-release sign-bundle <Koravel.app> <secret-key-file>
//   koravel-release zip <Koravel.app> <archive.zip>
//   koravel-release feed <secret-key-file> <version> <mac.zip> <windows-archive> <feed.json>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/release/release_tooling.h"

namespace {

std::string secretFrom(const std::string& path) {
    auto bytes = koravel::release::readFile(path);
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

int usage() {
    std::fputs(
        "usage: koravel-release keygen <secret-key-file>\n"
        "       koravel-release sign-bundle <bundle> <secret-key-file>\n"
        "       koravel-release zip <bundle> <archive.zip>\n"
        "       koravel-release feed <secret-key-file> <version> <mac.zip> <windows-archive> "
        "<feed.json>\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace koravel::release;
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "keygen") {
            KeyPair pair = generateKeyPair();
            std::string secret = pair.secretKey + "\n";
            writeFile(args[1], koravel::Bytes(secret.begin(), secret.end()), 0600);
            std::printf("%s\n", pair.publicKey.c_str());
        } else if (args.size() == 3 && args[0] == "sign-bundle") {
            signBundle(args[1], secretFrom(args[2]));
        } else if (args.size() == 3 && args[0] == "zip") {
            writeFile(args[2], zipBundle(args[1]));
        } else if (args.size() == 6 && args[0] == "feed") {
            Package mac = packageOf(readFile(args[3]));
            Package windows = packageOf(readFile(args[4]));
            writeFile(args[5], feed(payload(args[2], mac, windows), secretFrom(args[1])));
        } else {
            return usage();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "koravel-release: %s\n", error.what());
        return 1;
    }
    return 0;
}
