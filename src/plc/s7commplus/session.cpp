#include "plc/s7commplus/session.h"

namespace ludmark::s7plus {

Session::Session(MessagePipe& pipe) : pipe(pipe) {}

}  // namespace ludmark::s7plus
