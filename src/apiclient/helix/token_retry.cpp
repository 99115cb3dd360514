/*
 * Picks the client for a retry after a 401, renewing the token first where needed.
 */
#include "apiclient/helix/token_retry.h"

namespace velorin::apiclient::helix {

HelixClient renewedClient(HelixOwner& owner, const HelixClient& failed,
                          const TokenRetryPolicy& policy) {
  using Renewal = TokenRetryPolicy::Renewal;
  // Under NewerClientFirst, an owner client differing from `failed` counts as already renewed.
  if (policy.renewal == Renewal::NewToken || owner.getHelix() == failed) {
    if (policy.newToken)
      policy.newToken();
    else
      owner.refreshToken();
  }
  return owner.getHelix();
}

}  // namespace velorin::apiclient::helix
