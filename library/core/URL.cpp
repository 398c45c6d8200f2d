/*
 * Judges by plain text tests whether a string resembles a web or e-mail address, and hands the
 * stored address to a WebInputStream or the desktop.
 */
#include "library/core/URL.h"

#include "library/core/WebInputStream.h"
#include "library/native/NativeFileSystem.h"

namespace VOKA
{

URL::URL(const String& text) : address(text) {}

bool URL::looksLikeWebAddress(const String& text)
{
    if (!text.containsChar('.') || text.containsChar('@') || text.endsWithChar('.'))
        return false;
    return text.startsWithIgnoreCase("www.") || text.startsWithIgnoreCase("http://")
           || text.startsWithIgnoreCase("ftp://") || text.endsWithIgnoreCase(".com") || text.endsWithIgnoreCase(".net")
           || text.endsWithIgnoreCase(".org") || text.endsWithIgnoreCase(".co.uk");
}

bool URL::looksLikeEmailAddress(const String& text)
{
    const int at = text.indexOfChar('@');
    return at >= 1 && text.lastIndexOfChar('.') >= at + 2 && !text.endsWithChar('.');
}

WebInputStream* URL::createInputStream(const String& parameters) const
{
    auto* stream = new WebInputStream(address, parameters);
    if (stream->getConnectionStatus() != 0)
    {
        delete stream;
        return nullptr;
    }
    return stream;
}

bool URL::launchInDefaultBrowser() const { return nativeOpenAddress(address); }

} // namespace VOKA
