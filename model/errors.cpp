/*
 * Constructs both engine exceptions: arithmetic failures put the month before the text, and
 * data-file errors keep their message as given.
 */
#include "model/errors.h"

TArithmeticError::TArithmeticError(const std::string& whatFailed, std::int32_t month)
    : std::runtime_error("Arithmetic failure in month " + std::to_string(month) + " of the run: " + whatFailed),
      whatFailed_(whatFailed),
      month_(month)
{ }

TDataFileError::TDataFileError(const std::string& fileName, const std::string& message)
    : std::runtime_error(message), fileName_(fileName)
{ }
