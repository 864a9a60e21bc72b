/*
 * Parses the embedded contract text once and hands each caller its own copy.
 */
#include "contracts/redraw_script_contract.h"

#include "contracts/embedded_document.h"

namespace mirevak::contracts {

Json redraw_script_contract() {
  // A function-local static is initialised once even when threads race to the first call; if the
  // initialiser throws, the next call tries again.
  static const Json doc = parse_embedded_document(redraw_script_contract_text(), "redraw script contract");
  return doc;
}

}  // namespace mirevak::contracts
