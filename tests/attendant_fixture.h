/*
 * Base fixture for the attendant tests. Each test gets a fresh BridgeSandbox and a bridge built
 * from it, passes events straight to the bridge with send, reads the front-end's latest request
 * for a method with last, and fills event arguments with addArg.
 */
#pragma once

#include "bridgefixture.h"

#include <actionfactory.h>
#include <currenttime.h>
#include <dictionariesdao.h>
#include <documentsdao.h>
#include <mockfactory.h>
#include <positionlogic.h>
#include <pythondiscountsystem.h>
#include <singleton.h>
#include <textprinter.h>

#include "events.pb.h"
#include "misc.pb.h"

#include <gtest/gtest.h>

namespace attendanttest {

class AttendantTest : public ::testing::Test
{
protected:
    testsupport::BridgeSandbox sandbox;
    testsupport::TestBridge &bridge = sandbox.makeBridge();

    void send(const google::protobuf::Message &body) { bridge.deliver(body); }

    template <typename Request>
    Request last(const std::string &method) const
    {
        const auto calls = sandbox.frontEnd.calls(method);
        // No recorded call yields a default request, so tests check empty fields instead of
        // crashing.
        return calls.empty() ? Request() : calls.back().template as<Request>();
    }

    static void addArg(google::protobuf::RepeatedPtrField<mirel::Arg> *args, const char *name, const char *value)
    {
        mirel::Arg *arg = args->Add();
        arg->set_name(name);
        arg->set_value(value);
    }
};

} // namespace attendanttest
