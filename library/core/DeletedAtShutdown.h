#pragma once

namespace VOKA
{

/** Base of every singleton and cache that the application runner deletes at
    shut-down, newest first. Deleting one earlier simply unlists it. */
class DeletedAtShutdown
{
public:
    DeletedAtShutdown();
    virtual ~DeletedAtShutdown();

    DeletedAtShutdown(const DeletedAtShutdown&) = delete;
    DeletedAtShutdown& operator=(const DeletedAtShutdown&) = delete;

    /** Deletes every listed object, the last registered first. Objects made
        while this runs are left alone. */
    static void deleteAll();

    /** Number of objects listed now. */
    static int getNumListed();
};

} // namespace VOKA
