/*
 * Builds one request layer for the TMI address configured at construction and shares it with each
 * chatter list it creates.
 */
#include "apiclient/tmi/tmi.h"

#include "apiclient/service_addresses.h"

namespace velorin::apiclient::tmi {

// Returns a copy, so the text outlives the snapshot it was read from.
std::string TMI::BASE_URL() {
  return serviceAddresses()->tmi;
}

TMI::TMI(std::string client_id, TMIOptions options)
    : api(makeFacadeApi(BASE_URL(), std::move(client_id), std::move(options))) {}

Chatters TMI::chatters(const std::string& user) const {
  return Chatters(api, user);
}

}  // namespace velorin::apiclient::tmi
