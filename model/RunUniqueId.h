#pragma once

/** A number above 0 that nothing else made in this run has had: for objects
    that steps and drags find again by identity although no file names them. */
int newRunUniqueId() noexcept;
