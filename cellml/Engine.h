#pragma once

// Every conversion is an engine: constructed with its inputs, run once with Execute, asked
// whether it failed, and freed. Problems in a user's file become messages; an engine catches
// whatever it raises inside its own Execute.
class TEngine {
  public:
    TEngine() = default;
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;
    virtual ~TEngine() = default;

    virtual void Execute() = 0;

    bool ErrorFound = false;
};
