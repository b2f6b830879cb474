#pragma once

#include <atomic>
#include <memory>

namespace quorvia {

// The running work of one owner (a screen's controller, a list). Work started in the scope holds
// a token; renewing the scope (a newer search, a newer refresh) or ending it (the owner goes)
// ends the tokens handed out before. A coroutine checks its token after each wait instead of its
// owner, and the database stops a request whose token has ended (the token is its cancel flag).
class WorkScope {
public:
    class Token {
    public:
        Token() = default;
        bool ended() const { return !flag_ || *flag_; }
        // For the database: set once the work is no longer wanted.
        std::shared_ptr<const std::atomic<bool>> cancel() const { return flag_; }
        bool operator==(const Token& other) const { return flag_ == other.flag_; }

    private:
        friend class WorkScope;
        explicit Token(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
        std::shared_ptr<std::atomic<bool>> flag_;
    };

    WorkScope() = default;
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;
    ~WorkScope() { *flag_ = true; }

    // The token of the work running now.
    Token token() const { return Token(flag_); }
    // Ends the work running now and returns the token of what follows.
    Token renew() {
        *flag_ = true;
        flag_ = std::make_shared<std::atomic<bool>>(false);
        return Token(flag_);
    }

private:
    std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace quorvia
