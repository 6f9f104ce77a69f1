_Callback(
{
	"code" : -3000,
	"subcode" : -4009,
	"message" : "对不起，您没有访问权限",
	"msg" : "对不起，您没有访问权限",
	"data" : {}
});