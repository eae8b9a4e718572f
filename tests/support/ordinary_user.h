// File access checked as an ordinary user while one of these lives, on the calling thread: a
// test run as root would otherwise read files that nobody else may.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

namespace nerit::test {

class OrdinaryUser {
  public:
    OrdinaryUser() {
        if (::geteuid() == 0) {
            ::setfsgid(kNobody);
            ::setfsuid(kNobody);
            switched_ = true;
        }
    }
    ~OrdinaryUser() {
        if (switched_) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

  private:
    static constexpr uid_t kNobody = 65534;
    bool switched_ = false;
};

}  // namespace nerit::test
