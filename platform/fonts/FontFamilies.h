#pragma once

#include <string>
#include <vector>

namespace platform::fonts
{

/** Lists the font families installed on the machine. */
class Backend
{
public:
    virtual ~Backend() = default;

    /** Appends the family names, each once, in the order the service gives
        them. False (names untouched) when the service cannot be asked. */
    virtual bool listFamilies(std::vector<std::string>& names) = 0;
};

/** fontconfig's families (the "family" of every installed pattern). */
class FontconfigBackend : public Backend
{
public:
    bool listFamilies(std::vector<std::string>& names) override;
};

/** A fixed list, the same on every machine, for tests and headless runs. */
class HeadlessBackend : public Backend
{
public:
    bool listFamilies(std::vector<std::string>& names) override;

    /** The list it answers. */
    static const std::vector<std::string>& fixedFamilies();
};

/** The process's backend, made on first use: the headless one when
    BREVALUNE_PLATFORM=headless, else fontconfig. */
Backend& getBackend();

/** Installs a backend (tests; null goes back to the default) and returns the
    one it replaces. The caller keeps owning the backends it installs. */
Backend* setBackend(Backend* backend);

} // namespace platform::fonts
