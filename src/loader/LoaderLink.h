#pragma once

#include <cstdint>

// The byte-level serial primitives the programming run needs. Every call returns 0 (or
// false) while the port is not open.
class LoaderLink
{
public:
    virtual ~LoaderLink() = default;

    virtual bool OpenComm() = 0;
    virtual bool CloseComm() = 0;
    // Returns the number of bytes sent.
    virtual int SendBytes(const uint8_t* bytes, int count) = 0;
    virtual int BytesWaiting() = 0;
    // Reads at most min(waiting, max) bytes; never waits for more.
    virtual int ReadBytes(uint8_t* buffer, int max) = 0;
    // Discards whatever is queued in both directions.
    virtual void Purge() = 0;
};
