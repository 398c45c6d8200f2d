#pragma once

#include <cxxabi.h>

namespace VOKA
{

/** Runs a callback whose exceptions must not escape into the library (a
    handler, a listener, a thread's run()); true when it returned normally.
    A thread cancellation still unwinds all the way. */
template<typename Function>
bool callGuarded(Function&& f)
{
    try
    {
        f();
        return true;
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
        return false;
    }
}

/** Writes "! exception: <sourceFile>, <line>" to the log. Guarded calls whose
    failure someone should see (painting, clicks, focus changes) call it with
    their own file and line when callGuarded() answers false. */
void logGuardedFailure(const char* sourceFile, int line);

} // namespace VOKA
