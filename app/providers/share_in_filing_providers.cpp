/*
 * Creates the one claim set that all filing screens share.
 */
#include "providers/share_in_filing_providers.h"

const state::Provider<std::shared_ptr<ShareInFiling>> shareInFilingProvider = state::Provider<std::shared_ptr<ShareInFiling>>([](state::Ref &) { return std::make_shared<ShareInFiling>(); });
