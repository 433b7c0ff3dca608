#pragma once
// The socket error numbers Snap7 puts into the low word of a result code: the system's own,
// which Windows numbers differently.

#ifdef _WIN32
#include <winsock2.h>
namespace ludmark {
constexpr int socketConnectionReset = WSAECONNRESET;
constexpr int socketConnectionAborted = WSAECONNABORTED;
constexpr int socketTimedOut = WSAETIMEDOUT;
}  // namespace ludmark
#else
#include <cerrno>
namespace ludmark {
constexpr int socketConnectionReset = ECONNRESET;
constexpr int socketConnectionAborted = ECONNABORTED;
constexpr int socketTimedOut = ETIMEDOUT;
}  // namespace ludmark
#endif
