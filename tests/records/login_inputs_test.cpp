/*
 * Checks the login and registration requests as they arrive from commands, as parsed JSON values
 * and not as text, so the expected errors have no line or column. Tables of inputs go through
 * value_outcome, which also reports a test input that is not valid JSON. Registration is written
 * back too, because its compact form serves as a request body, and one case follows a bad payload
 * through read_arg.
 */
#include "records/login_inputs.h"

#include <gtest/gtest.h>

#include "records/args.h"
#include "records/read_outcome.h"

namespace mirevak::records {
namespace {

using testing::value_outcome;

// Shared by the tables below; `expected` is "ok" or the complete error text.
struct LoginCase {
  std::string input, expected;
};

TEST(LoginInputs, PasswordAndPhoneLogin) {
  // Only `password` is required, and null does not count as a password. In the array form even the
  // optional members need an element, so two elements fall short of three.
  const LoginCase password[] = {
      {R"({"email":"a@b.c","password":"x"})", "ok"},
      {R"({"password":""})", "ok"},  // blank credentials are the command's to refuse
      {R"({"username":null,"password":"x","unknown":[1]})", "ok"},
      {R"({"username":"u"})", "missing field `password`"},
      {R"({"username":"u","password":null})", "invalid type: null, expected a string"},
      {R"(["u",null])", "invalid length 2, expected struct MirevakPasswordLoginRequest with 3 elements"},
  };
  for (const auto& c : password) EXPECT_EQ(value_outcome<MirevakPasswordLoginRequest>(c.input), c.expected) << c.input;

  // One element too few names the record and its size; one too many gives the general "fewer
  // elements" text with the actual length, 3.
  const LoginCase phone[] = {
      {R"(["13800000000","1234"])", "ok"},
      {R"(["13800000000"])", "invalid length 1, expected struct MirevakPhoneLoginRequest with 2 elements"},
      {R"(["13800000000","1234","x"])", "invalid length 3, expected fewer elements in array"},
      {R"({"phone":"1"})", "missing field `smsCode`"},
  };
  for (const auto& c : phone) EXPECT_EQ(value_outcome<MirevakPhoneLoginRequest>(c.input), c.expected) << c.input;

  // `username` is absent and stays empty, which the reader accepts because the password is there.
  auto login = from_value<MirevakPasswordLoginRequest>(*json::parse(R"({"email":" a@b.c ","password":" x "})")).value();
  EXPECT_FALSE(login.username);
  EXPECT_EQ(*login.email, " a@b.c ");  // not trimmed by the reader
}

TEST(LoginInputs, PhoneRegistrationReadAndWritten) {
  // Holds the five required members without braces, in written order, so that a case can add
  // members before or after them and the output can be compared with the same string.
  const std::string base = R"("subjectType":"personal","username":"u","phone":"1","smsCode":"2","password":"p")";
  // `teamSize` must fit an unsigned 32-bit integer: 0 and 4294967295 pass, one step beyond either
  // end is an invalid value, and a float or a string is an invalid type. It may be missing from an
  // object, but an array of seven elements is still one short.
  const LoginCase cases[] = {
      {"{" + base + R"(,"teamSize":0})", "ok"},
      {"{" + base + R"(,"teamSize":4294967295})", "ok"},
      {"{" + base + R"(,"teamSize":-1})", "invalid value: integer `-1`, expected u32"},
      {"{" + base + R"(,"teamSize":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {"{" + base + R"(,"teamSize":2.5})", "invalid type: floating point `2.5`, expected u32"},
      {"{" + base + R"(,"teamSize":"5"})", "invalid type: string \"5\", expected u32"},
      {R"({"username":"u","phone":"1","smsCode":"2","password":"p"})", "missing field `subjectType`"},
      {R"(["personal","u","1","2","p",null,null])",
       "invalid length 7, expected struct MirevakPhoneRegisterRequest with 8 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_outcome<MirevakPhoneRegisterRequest>(c.input), c.expected) << c.input;

  // The request body: absent optional members are left out, never null.
  auto bare = from_value<MirevakPhoneRegisterRequest>(*json::parse("{" + base + R"(,"teamSize":null})")).value();
  EXPECT_EQ(to_compact(bare), "{" + base + "}");
  // The optional members come first here and are written last, in the fixed order. An empty
  // `organizationName` is present, not absent, so it is kept as "".
  auto full = from_value<MirevakPhoneRegisterRequest>(
                  *json::parse(R"({"teamSize":12,"nickname":"昵称","organizationName":"",)" + base + "}"))
                  .value();
  EXPECT_EQ(to_compact(full), "{" + base + R"(,"nickname":"昵称","organizationName":"","teamSize":12})");

  // read_arg puts the argument and command names before the reader's own message, which is
  // otherwise the same as in the table above.
  auto failed = read_arg<MirevakPhoneRegisterRequest>(*json::parse(R"({"payload":{"teamSize":-1}})"), "payload",
                                                      "mirevak_auth_register_phone");
  EXPECT_EQ(failed.error().display(),
            "invalid args `payload` for command `mirevak_auth_register_phone`: "
            "invalid value: integer `-1`, expected u32");
}

}  // namespace
}  // namespace mirevak::records
