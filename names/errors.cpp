/*
 * Builds what() from the code page 932 words around the path, converted lossily, keeping all three
 * parts apart.
 */
#include "errors.h"

#include "pathtext.h"

namespace hg::names {

EHanagumoError::EHanagumoError(std::string cp932Before, std::string path, std::string cp932After)
    : std::runtime_error(cp932Before + base::pathtext::ToCp932Lossy(path) + cp932After),
      hasPath_(true), before_(std::move(cp932Before)), path_(std::move(path)), after_(std::move(cp932After))
{
}

} // namespace hg::names
