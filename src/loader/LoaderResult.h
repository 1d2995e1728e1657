#pragma once

// Outcome of a programming run, as stored in the window's result field.
enum LoaderResult : int
{
    ResultSuccess = 0,
    ResultPortNotOpened = 1,
    ResultEraseFailed = 2,
    ResultResetFailed = 4,
    ResultProgrammingFailed = 6,
    ResultVerificationFailed = 7,
};

// Indices into the loader's message table.
enum LoaderMessage : int
{
    MessageResetting = 0,
    MessageResetFailed = 1,
    MessageErasing = 2,
    MessageEraseFailed = 3,
    MessageProgramming = 4,
    MessagePortFailed = 5,
    MessageProgrammingFailed = 6,
    MessageSuccess = 7,
    MessageVerifying = 8,
    MessageVerificationFailed = 9,
    MessageFileFailed = 10,
    MessageCount = 11,
};
