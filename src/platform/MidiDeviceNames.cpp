/*
 * Turns reported port names into short, distinct ones. Each name loses its trailing address, then
 * a repeated client prefix, and is cut to the limit before it is checked against the names already
 * given in the same call. Nothing is kept between calls, so equal lists give equal results.
 */
#include "platform/MidiDeviceNames.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace platform {

namespace {

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Drops a trailing " <client>:<port>" as ALSA's sequencer numbers its ports.
std::string WithoutAlsaAddress(const std::string& name) {
    std::size_t end = name.size();
    std::size_t i = end;
    while (i > 0 && IsDigit(name[i - 1]))
        --i;
    // For "Synth 14:0" the scan passes "0", the colon and "14", and must then meet a space,
    // leaving "Synth". A name lacking any of these parts is returned whole.
    if (i == end || i == 0 || name[i - 1] != ':')
        return name;
    std::size_t colon = --i;
    while (i > 0 && IsDigit(name[i - 1]))
        --i;
    if (i == colon || i == 0 || name[i - 1] != ' ')
        return name;
    return name.substr(0, i - 1);
}

std::string WithoutRepeatedClient(const std::string& name) {
    std::size_t colon = name.find(':');
    if (colon == std::string::npos || colon == 0)
        return name;
    std::string client = name.substr(0, colon);
    std::string port = name.substr(colon + 1);
    // The port must be longer than the client, so "Synth:Synth" stays as it is.
    return port.size() > client.size() && port.compare(0, client.size(), client) == 0 ? port : name;
}

// Cuts to at most `limit` bytes without splitting a UTF-8 sequence.
std::string CutTo(const std::string& text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    // text[end] is the first byte dropped. While it is a continuation byte its character would be
    // split, so the cut moves back to that character's lead byte.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

std::vector<std::string> StableMidiDeviceNames(const std::vector<std::string>& reported) {
    std::vector<std::string> names;
    std::set<std::string> given;
    for (const std::string& raw : reported) {
        std::string base =
            CutTo(WithoutRepeatedClient(WithoutAlsaAddress(raw)), kMaxMidiDeviceNameLength);
        std::string name = base;
        // Each try cuts the base again, as " (2)" leaves 27 bytes and " (10)" only 26. Candidates
        // are checked too, since a port may itself be called "X (2)".
        for (int n = 2; given.count(name); ++n) {
            std::string suffix = " (" + std::to_string(n) + ")";
            name = CutTo(base, kMaxMidiDeviceNameLength - suffix.size()) + suffix;
        }
        given.insert(name);
        names.push_back(std::move(name));
    }
    return names;
}

} // namespace platform
