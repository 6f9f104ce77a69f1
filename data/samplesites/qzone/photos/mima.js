_Callback(
{
	"code" : -4404,
	"subcode" : -4404,
	"message":"对不起，回答错误或相册需要密码","data" : {}
});