#pragma once

#include "library/core/String.h"

namespace VOKA
{

class WebInputStream;

/** A web or e-mail address held as text. */
class URL
{
public:
    URL(const String& text);
    URL(const URL& other) = default;
    URL& operator=(const URL& other) = default;
    ~URL() = default;

    /** The address text. */
    const String& toString() const noexcept { return address; }

    /** Contains a '.', no '@', does not end with '.', and starts with "www.",
        "http://" or "ftp://" or ends with ".com", ".net", ".org" or ".co.uk"
        (all ignoring case). */
    static bool looksLikeWebAddress(const String& text);

    /** Something before the first '@', the last '.' at least two characters
        after it, and no '.' at the end. */
    static bool looksLikeEmailAddress(const String& text);

    /** A new stream reading what lies behind the address, owned by the caller;
        null when the connection cannot be opened. */
    WebInputStream* createInputStream(const String& parameters) const;

    /** Opens the address with the desktop's default application: http, https
        and mailto addresses (a text with an '@' and no ':' becomes a mailto
        address) and existing document files; anything else is refused. */
    bool launchInDefaultBrowser() const;

private:
    String address;
};

} // namespace VOKA
