// The member-service commands the page calls, grouped by what they serve.
import { invokeCommand, isCommandMissing, type NativeRecordsIn } from "../bridge";

export const mirevakAuthApi = {
  login: (payload: { username?: string; email?: string; password: string }) =>
    invokeCommand("mirevak_auth_login", { payload }),
  sendLoginSmsCode: (phone: string) => invokeCommand("mirevak_auth_send_login_sms_code", { phone }),
  loginWithPhone: (phone: string, smsCode: string) =>
    invokeCommand("mirevak_auth_login_phone", { payload: { phone, smsCode } }),
  sendRegisterSmsCode: (phone: string) => invokeCommand("mirevak_auth_send_register_sms_code", { phone }),
  registerPhone: (payload: PhoneRegistration) => invokeCommand("mirevak_auth_register_phone", { payload }),
  registerEmail: (email: string, password: string, appUrl: string) =>
    invokeCommand("mirevak_auth_register_email", { email, password, appUrl }),
  createRechargeHandoff: () => invokeCommand("mirevak_auth_create_recharge_handoff"),
  refreshSession: () => invokeCommand("mirevak_auth_refresh_session"),
  logout: () => invokeCommand("mirevak_auth_logout"),
};

export type PhoneRegistration = NativeRecordsIn["MirevakPhoneRegisterRequest"];

export const memberApi = {
  balance: () => invokeCommand("mirevak_member_get_balance"),
};

export const gatewayApi = {
  /** An older native side without the command gives an empty list. */
  async listModels() {
    try {
      return await invokeCommand("mirevak_gateway_list_models");
    } catch (failure) {
      if (isCommandMissing(failure, "mirevak_gateway_list_models")) return [];
      throw failure;
    }
  },
};
