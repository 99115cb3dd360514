#pragma once

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "apiclient/errors.h"
#include "apiclient/helix/helix_owner.h"

namespace velorin::apiclient::helix {

// Attempts in all, the first included, of each call that tries again after Twitch answers
// 401 (a stale app access token).
struct TokenRetryAttempts {
  static constexpr int kChannelLookup = 3;  // a channel's user lookup at construction
  static constexpr int kSectionLoad = 3;    // one channel of the start-up load
  static constexpr int kChannelSearch = 3;  // the search for a channel by login
  static constexpr int kLatestVideos = 3;   // the latest-VODs listing
  static constexpr int kGivenVideo = 3;     // the lookup of one given video id
  static constexpr int kAnalysisJob = 4;    // an analysis job; connection failures count too
};

// How an attempt failed: with an error status, or with a broken connection (status 0).
struct AttemptFailure {
  const std::exception& error;
  int status = 0;
  // No attempt follows: the error reaches the caller.
  bool last = false;
};

// What one caller does besides trying again; every part may be left out.
struct TokenRetryPolicy {
  // Whether an error status other than 401, or a broken connection (ConnectError), is tried
  // again too, with the same client.
  bool retriesOtherStatuses = false;
  bool retriesBrokenConnections = false;
  // After a 401: whether the owner is asked for a new token every time, or only when it holds
  // no newer client than the one that met the 401 (another caller may have renewed it).
  enum class Renewal { NewToken, NewerClientFirst };
  Renewal renewal = Renewal::NewToken;
  // Asks the owner for a new token; the owner's refreshToken when left out.
  std::function<void()> newToken;
  // Called as an attempt fails with an error that is tried again (when it is not the last),
  // before anything else: the caller's console lines and clean-up.
  std::function<void(const AttemptFailure& failure)> onFailure;
  // Called before the next attempt, with the failure of the one before and the client of
  // the next one.
  std::function<void(const AttemptFailure& failure, const HelixClient& client)> beforeNextAttempt;
};

// The client to try again with after `failed` met a 401: the owner's current one after it
// was asked for a new token, unless the policy takes a newer client the owner already holds.
HelixClient renewedClient(HelixOwner& owner, const HelixClient& failed,
                          const TokenRetryPolicy& policy);

// Runs `work(client)` at most `attempts` times, starting with `client`. An HttpStatusError
// 401 makes the next attempt run with a renewed client (see renewedClient); the errors the
// policy names are tried again with the same client. The error of the last attempt, and
// every other error, reaches the caller.
template <typename Work>
std::invoke_result_t<Work&, const HelixClient&> withTokenRetries(
    HelixOwner& owner, int attempts, HelixClient client, Work&& work,
    const TokenRetryPolicy& policy = {}) {
  for (int attempt = 1;; ++attempt) {
    const bool last = attempt >= attempts;
    try {
      return work(std::as_const(client));
    } catch (const HttpStatusError& error) {
      const bool stale = error.status() == 401;
      if (!stale && !policy.retriesOtherStatuses) throw;
      const AttemptFailure failure{error, error.status(), last};
      if (policy.onFailure) policy.onFailure(failure);
      if (last) throw;
      if (stale) client = renewedClient(owner, client, policy);
      if (policy.beforeNextAttempt) policy.beforeNextAttempt(failure, client);
    } catch (const ConnectError& error) {
      if (!policy.retriesBrokenConnections) throw;
      const AttemptFailure failure{error, 0, last};
      if (policy.onFailure) policy.onFailure(failure);
      if (last) throw;
      if (policy.beforeNextAttempt) policy.beforeNextAttempt(failure, client);
    }
  }
}

}  // namespace velorin::apiclient::helix
