// Raising the numbered error codes, and which of them are file errors.
#include "errors.h"

void raiseError(int code, int line) {
    throw KembError{code, line};
}

bool isFileErrorCode(int code) {
    switch (code) {
    case 52:
    case 53:
    case 61:
    case 64:
    case 67:
    case 70:
    case 71:
    case 72:
    case 75:
    case 76:
        return true;
    default:
        return false;
    }
}
