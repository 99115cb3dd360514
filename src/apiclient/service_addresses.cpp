/*
 * Holds the process-wide addresses as an immutable snapshot behind a mutex. Setting them swaps the
 * pointer, so a snapshot that a caller already holds stays valid and unchanged.
 */
#include "apiclient/service_addresses.h"

#include <mutex>

namespace velorin::apiclient {

namespace {

std::mutex addressesMutex;
std::shared_ptr<const ServiceAddresses> currentAddresses =
    std::make_shared<const ServiceAddresses>();

}  // namespace

std::shared_ptr<const ServiceAddresses> serviceAddresses() {
  const std::lock_guard lock(addressesMutex);
  return currentAddresses;
}

void setServiceAddresses(ServiceAddresses addresses) {
  // Built before the lock is taken, so that readers do not wait for the allocation.
  auto replacement = std::make_shared<const ServiceAddresses>(std::move(addresses));
  const std::lock_guard lock(addressesMutex);
  currentAddresses = std::move(replacement);
}

}  // namespace velorin::apiclient
